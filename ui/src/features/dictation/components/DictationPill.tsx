// The dictation pill: a capsule near the bottom of the screen while dictation or a rewrite listens, while a
// rewrite works, and for a moment after a rewrite failed. It only listens, and clicks go through it.
import { useCallback, useEffect, useRef, useState } from "react";
import { getCurrentWindow, logical } from "../../../ipc/window";
import { useEvent } from "../../../components/hooks/useEvent";
import { IDLE_PILL, PILL_ERROR_MS, pillForDictation, pillForRewrite, pillPosition, type Pill } from "../api/pill";
import "./pill.css";

const quietly = (p: Promise<unknown>) => p.catch(() => {});

async function showPill(): Promise<void> {
  const win = getCurrentWindow();
  const monitor = await win.currentMonitor().catch(() => null);
  if (monitor) {
    const { x, y } = pillPosition(monitor);
    await quietly(win.setPosition(logical(x, y)));
  }
  await quietly(win.show());
}

export function DictationPill() {
  const [pill, setPill] = useState<Pill>(IDLE_PILL);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // Window operations run one after another, so the newest state is the one the window ends in.
  const windowOps = useRef<Promise<unknown>>(Promise.resolve());

  const apply = useCallback((next: Pill) => {
    const take = (pill: Pill) => {
      setPill(pill);
      windowOps.current = windowOps.current.then(() =>
        pill.kind === "idle" ? quietly(getCurrentWindow().hide()) : showPill(),
      );
    };
    clearTimeout(clearTimer.current);
    take(next);
    if (next.kind === "error") clearTimer.current = setTimeout(() => take(IDLE_PILL), PILL_ERROR_MS);
  }, []);

  useEffect(() => {
    void quietly(getCurrentWindow().setIgnoreCursorEvents(true));
    return () => clearTimeout(clearTimer.current);
  }, []);
  useEvent("dictation:state", (p) => apply(pillForDictation(p)));
  useEvent("rewrite:state", (p) => apply(pillForRewrite(p)));

  return (
    <main className="app app--dictation dict-window">
      {pill.kind !== "idle" && (
        <div className={`dict-pill dict-pill--${pill.kind}`} role="status">
          <span className="dict-pill-dot" aria-hidden="true" />
          <span className="dict-pill-label">{pill.label}</span>
        </div>
      )}
    </main>
  );
}
