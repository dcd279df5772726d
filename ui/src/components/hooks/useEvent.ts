// Listens to an event while a component is shown (and `enabled`); the newest handler is always the one called.
import { useEffect, useRef } from "react";
import { onEvent, type EventName, type Events } from "../../backend";

export function useEvent<K extends EventName>(name: K, handler: (payload: Events[K]) => void, enabled = true) {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (!enabled) return;
    let off: (() => void) | undefined;
    let live = true;
    onEvent(name, (p) => latest.current(p)).then(
      (unlisten) => {
        if (live) off = unlisten;
        else unlisten();
      },
      () => {},
    );
    return () => {
      live = false;
      off?.();
    };
  }, [name, enabled]);
}
