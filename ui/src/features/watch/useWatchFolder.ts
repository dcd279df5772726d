// The main shell's part of the watch folder: watching while the setting names a folder, inside the desktop shell.
import { useEffect } from "react";
import { isDesktopShell } from "../../backend";
import { useUiPreferences } from "../../stores/uiPreferences";
import { startWatching, stopWatching } from "./watchFolder";

export function useWatchFolder(): void {
  const folder = useUiPreferences((s) => s.watchFolder);
  const desktop = isDesktopShell();
  // Any change stops the watcher of the previous value; a folder named anew starts with no sizes seen.
  useEffect(() => {
    if (!desktop || folder.trim() === "") return;
    startWatching();
    return stopWatching;
  }, [desktop, folder]);
}
