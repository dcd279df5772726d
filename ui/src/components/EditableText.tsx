// Text edited in place; the whole text goes to `onCommit` when the field loses focus. Outside text is only
// ever set as text content.
export interface EditableTextProps {
  value: string;
  label: string;
  className?: string;
  onCommit: (text: string) => void;
}

export function EditableText({ value, label, className, onCommit }: EditableTextProps) {
  return (
    <div
      // A changed value remounts the field, so the browser's own edits never fight the rendered text.
      key={value}
      className={`editable${className ? ` ${className}` : ""}`}
      contentEditable="plaintext-only"
      suppressContentEditableWarning
      role="textbox"
      aria-label={label}
      tabIndex={0}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => e.stopPropagation()}
      onBlur={(e) => onCommit(e.currentTarget.textContent ?? "")}
    >
      {value}
    </div>
  );
}
