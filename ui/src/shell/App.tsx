import { DictationPill } from "../features/dictation/components/DictationPill";
import { PipWindow } from "../features/pip/components/PipWindow";
import { MainShell } from "./MainShell";
import { roleFromHash, type WindowRole } from "./role";

export function App({ role = roleFromHash(window.location.hash) }: { role?: WindowRole }) {
  switch (role) {
    case "main":
      return <MainShell />;
    case "pip":
      return <PipWindow />;
    case "dictation":
      return <DictationPill />;
  }
}
