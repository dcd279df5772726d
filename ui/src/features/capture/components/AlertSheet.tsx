// A blocking message with one button, drawn over the window.
import { useEffect, useId, useRef } from "react";
import { useFocusScope } from "../../../components/hooks/useFocusScope";

export function AlertSheet({ text, onClose }: { text: string; onClose: () => void }) {
  const id = useId();
  const panel = useRef<HTMLDivElement>(null);
  const ok = useRef<HTMLButtonElement>(null);
  useFocusScope(panel, { onEscape: onClose });
  useEffect(() => ok.current?.focus(), []);
  return (
    <div className="sheet-scrim">
      <div ref={panel} className="sheet dialog" role="alertdialog" aria-modal="true" aria-labelledby={id} tabIndex={-1}>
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
