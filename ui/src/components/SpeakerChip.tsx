// The label of a speaker in its colour; with a rename action the name is edited in place.
import { speakerColour } from "../catalogs/options";

export interface SpeakerChipProps {
  speaker: number | null | undefined;
  shown?: boolean;
  name?: string;
  onRename?: (name: string) => void;
}

export function speakerChipName(speaker: number, name?: string): string {
  const custom = name?.trim();
  return custom ? custom : `Speaker ${speaker}`;
}

export function SpeakerChip({ speaker, shown = true, name, onRename }: SpeakerChipProps) {
  if (!shown || speaker == null) return null;
  const colour = speakerColour(speaker);
  const text = speakerChipName(speaker, name);
  return (
    <span className="speaker-chip" style={{ color: colour }}>
      <span className="speaker-chip-dot" style={{ background: colour }} />
      {onRename ? (
        <span
          className="speaker-chip-name editable"
          contentEditable="plaintext-only"
          suppressContentEditableWarning
          role="textbox"
          aria-label={`Speaker ${speaker} name`}
          title="Click to rename this speaker"
          tabIndex={0}
          onClick={(e) => e.stopPropagation()}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") {
              e.preventDefault();
              e.currentTarget.blur();
            }
          }}
          onBlur={(e) => {
            // Leaving the name as it was is no rename (the default name is never stored).
            const typed = e.currentTarget.textContent ?? "";
            if (typed !== text) onRename(typed);
          }}
        >
          {text}
        </span>
      ) : (
        <span className="speaker-chip-name">{text}</span>
      )}
    </span>
  );
}
