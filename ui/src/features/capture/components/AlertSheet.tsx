// A blocking message with one button, drawn over the window.
import { useEffect, useId, useRef } from "react";

export function AlertSheet({ text, onClose }: { text: string; onClose: () => void }) {
  const id = useId();
  const ok = useRef<HTMLButtonElement>(null);
  useEffect(() => ok.current?.focus(), []);
  return (
    <div className="sheet-scrim" onKeyDown={(e) => e.key === "Escape" && onClose()}>
      <div className="sheet dialog" role="alertdialog" aria-modal="true" aria-labelledby={id}>
        <p id={id} className="dialog-title alert-text">
          {text}
        </p>
        <div className="dialog-buttons">
          <button ref={ok} type="button" className="btn primary" onClick={onClose}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
