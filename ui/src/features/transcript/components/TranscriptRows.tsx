// The Transcript view's segments: time, speaker and text, with the translation beside it, each edited in place.
import { EditableText } from "../../../components/EditableText";
import { SpeakerChip } from "../../../components/SpeakerChip";
import { clockTime } from "../../../components/time";
import type { TranscriptActions } from "../hooks/useTranscriptActions";

export function TranscriptRows({ actions }: { actions: TranscriptActions }) {
  const {
    record,
    rowsBox,
    segments,
    current,
    translationShown,
    speakersShown,
    seekSegment,
    renameSpeaker,
    editSegment,
  } = actions;
  return (
    <div ref={rowsBox} className="tv-rows" role="list" aria-label="Segments">
      {segments.map((s, i) => (
        <div
          key={s.id}
          data-index={i}
          role="listitem"
          className={`tv-row${i === current ? " current" : ""}${translationShown ? " two" : ""}`}
          onClick={() => seekSegment(i)}
        >
          <button
            type="button"
            className="tv-time"
            aria-label={`Play from ${clockTime(s.start)}`}
            onClick={(e) => {
              e.stopPropagation();
              seekSegment(i);
            }}
          >
            {clockTime(s.start)}
          </button>
          <div className="tv-col">
            {speakersShown && s.speaker != null && (
              <SpeakerChip
                speaker={s.speaker}
                name={record?.speakerNames?.[s.speaker]}
                onRename={(name) => renameSpeaker(s.speaker as number, name)}
              />
            )}
            <EditableText
              value={s.text}
              label={`Segment ${i + 1} text`}
              className="tv-text"
              onCommit={(text) => text !== s.text && editSegment(i, { text })}
            />
          </div>
          {translationShown && (
            <div className="tv-col tv-translation">
              <EditableText
                value={s.translation ?? ""}
                label={`Segment ${i + 1} translation`}
                className="tv-text"
                onCommit={(translation) =>
                  translation !== (s.translation ?? "") && editSegment(i, { translation }, true)
                }
              />
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
