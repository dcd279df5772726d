// The dictation and rewrite flows, subscribed once for the life of the main shell, inside the desktop shell only.
import { useEffect } from "react";
import { isDesktopShell } from "../backend";
import { log } from "../runtime";
import { startHandsFreeFlows } from "./handsFreeFlows";

export function useHandsFreeFlows(): void {
  useEffect(() => {
    if (!isDesktopShell()) return;
    let stop: (() => void) | undefined;
    let live = true;
    startHandsFreeFlows().then(
      (off) => {
        if (live) stop = off;
        else off();
      },
      (error) => log.warn("dictation hot keys unavailable:", error),
    );
    return () => {
      live = false;
      stop?.();
    };
  }, []);
}
