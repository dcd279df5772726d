// The in-window question sheets: a text prompt and a yes/no confirmation. Each returns the answer through
// its callbacks; Escape and the backdrop cancel. The focus stays in the sheet until it closes.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { closeOnBackdrop, useFocusScope } from "./hooks/useFocusScope";

function Sheet({ title, children, onCancel }: { title: string; children: ReactNode; onCancel: () => void }) {
  const id = useId();
  const panel = useRef<HTMLDivElement>(null);
  useFocusScope(panel, { onEscape: onCancel });
  return (
    <div className="sheet-scrim" onMouseDown={closeOnBackdrop(onCancel)}>
      <div ref={panel} className="sheet dialog" role="dialog" aria-modal="true" aria-labelledby={id} tabIndex={-1}>
        <h2 id={id} className="dialog-title">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}

export function PromptDialog({
  title,
  initial,
  onAnswer,
}: {
  title: string;
  initial: string;
  onAnswer: (answer: string | null) => void;
}) {
  const [text, setText] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return (
    <Sheet title={title} onCancel={() => onAnswer(null)}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          onAnswer(text);
        }}
      >
        <input
          ref={input}
          className="field"
          aria-label={title}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <div className="dialog-buttons">
          <button type="button" className="btn" onClick={() => onAnswer(null)}>
            Cancel
          </button>
          <button type="submit" className="btn primary">
            OK
          </button>
        </div>
      </form>
    </Sheet>
  );
}

export function ConfirmDialog({ message, onAnswer }: { message: string; onAnswer: (yes: boolean) => void }) {
  const yes = useRef<HTMLButtonElement>(null);
  useEffect(() => yes.current?.focus(), []);
  return (
    <Sheet title={message} onCancel={() => onAnswer(false)}>
      <div className="dialog-buttons">
        <button type="button" className="btn" onClick={() => onAnswer(false)}>
          Cancel
        </button>
        <button ref={yes} type="button" className="btn primary danger" onClick={() => onAnswer(true)}>
          Delete
        </button>
      </div>
    </Sheet>
  );
}
