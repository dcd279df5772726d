// The capture screens' lines as they come: timestamped rows or flowing text, with the translation beside them.
import { renameSessionSpeaker } from "../api/saving";
import type { CaptureScreenState } from "../hooks/useCaptureScreen";
import { FlowingText, LineRow, TypingDots } from "./Lines";

export function CaptureLines({ screen }: { screen: CaptureScreenState }) {
  const { app, t, area, onScroll, shown, hasLines, partialShown, recording, emptyTitle, emptySub, originalHeading } =
    screen;
  return (
    <div className="card capture-transcript" ref={area} onScroll={onScroll} aria-label="Transcript">
      {shown.translate && hasLines && (
        <div className="capture-headings">
          <span>{originalHeading}</span>
          <span>{shown.target}</span>
        </div>
      )}
      {!hasLines && !partialShown ? (
        <div className="capture-empty">
          <div className="card-title">{emptyTitle}</div>
          <div className="card-sub">{emptySub}</div>
        </div>
      ) : app.timestamps ? (
        <>
          {t.lines.map((l) => (
            <LineRow
              key={l.key}
              line={l}
              translation={shown.translate}
              speakers={app.diarize}
              name={l.sp != null ? t.speakerNames[l.sp] : undefined}
              onRename={
                t.finished && l.sp != null ? (name) => void renameSessionSpeaker(l.sp as number, name) : undefined
              }
            />
          ))}
          {partialShown && <div className="line-row partial">{t.partial}</div>}
          {recording && <TypingDots />}
        </>
      ) : (
        <FlowingText lines={t.lines} translation={shown.translate} live={recording} partial={t.partial} />
      )}
    </div>
  );
}
