// How a session's lines are drawn: one row per line, the flowing text, and the typing dots.
import { useEffect, useState } from "react";
import type { TranscriptLine } from "../../../stores/liveTranscript";
import { SpeakerChip } from "../../../components/SpeakerChip";

export interface LineRowProps {
  line: TranscriptLine;
  translation: boolean;
  speakers: boolean;
  name?: string;
  onRename?: (name: string) => void;
}

export function LineRow({ line, translation, speakers, name, onRename }: LineRowProps) {
  return (
    <div className={`line-row${translation ? " two" : ""}`} data-line={line.id}>
      <span className="line-time">{line.t}</span>
      <div className="line-text">
        {speakers && <SpeakerChip speaker={line.sp} name={name} onRename={onRename} />}
        <span className="line-original">{line.o}</span>
      </div>
      {translation && (
        <div className="line-text line-translation">
          {speakers && <span className="line-spacer" />}
          <span>{line.x ?? ""}</span>
        </div>
      )}
    </div>
  );
}

export function TypingDots() {
  return (
    <div className="typing-dots" aria-hidden="true">
      <span />
      <span />
      <span />
    </div>
  );
}

export const WORD_STEP_MS = 45;

/** The originals of all lines but the last, trimmed, empty ones left out, joined by spaces. */
export function flowingBody(lines: readonly TranscriptLine[]): string {
  return lines
    .slice(0, -1)
    .map((l) => l.o.trim())
    .filter((t) => t !== "")
    .join(" ");
}

/** The last line's words as they appear: one more every 45 ms while live, all at once otherwise. */
function useRevealedWords(text: string, live: boolean): string[] {
  const words = text.trim() === "" ? [] : text.trim().split(/\s+/);
  const [shown, setShown] = useState({ text, count: live ? 0 : words.length });
  const count = shown.text === text ? shown.count : live ? 0 : words.length;
  if (shown.text !== text) setShown({ text, count });
  useEffect(() => {
    if (!live || count >= words.length) return;
    const timer = setTimeout(() => setShown((s) => (s.text === text ? { text, count: s.count + 1 } : s)), WORD_STEP_MS);
    return () => clearTimeout(timer);
  }, [live, count, words.length, text]);
  return live ? words.slice(0, count) : words;
}

export interface FlowingTextProps {
  lines: readonly TranscriptLine[];
  translation: boolean;
  live: boolean;
  partial: string;
}

export function FlowingText({ lines, translation, live, partial }: FlowingTextProps) {
  const body = flowingBody(lines);
  const words = useRevealedWords(lines.at(-1)?.o ?? "", live);
  const main = [body, words.join(" ")].filter((t) => t !== "").join(" ");
  const translations = lines
    .map((l) => (l.x ?? "").trim())
    .filter((t) => t !== "")
    .join(" ");
  return (
    <div className={`flow${translation ? " two" : ""}`}>
      <p className="flow-text">
        {main}
        {live && partial.trim() !== "" && <span className="flow-partial">{`${main ? " " : ""}${partial}`}</span>}
        {live && <span className="flow-dot" aria-hidden="true" />}
      </p>
      {translation && <p className="flow-translation">{translations}</p>}
    </div>
  );
}
