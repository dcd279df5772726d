import { MainShell } from "./MainShell";
import { roleFromHash, type WindowRole } from "./role";

export function App({ role = roleFromHash(window.location.hash) }: { role?: WindowRole }) {
  if (role === "main") return <MainShell />;
  // The live window and the dictation pill only listen; their content is their own feature's.
  return <main className={`app app--${role}`} />;
}
