// Which detected speaker a piece of text belongs to.
import type { SpeakerSpan } from "../backend/diarization";

/**
 * The speaker number (from 1) of the span that overlaps `start`..`end` most. A negative overlap is the gap,
 * so text that touches no span takes the nearest one; on ties the earlier span wins. Null without spans.
 */
export function speakerByOverlap(start: number, end: number, spans: readonly SpeakerSpan[]): number | null {
  let best: SpeakerSpan | null = null;
  let bestOverlap = -Infinity;
  for (const span of spans) {
    const overlap = Math.min(end, span.end) - Math.max(start, span.start);
    if (overlap > bestOverlap) {
      best = span;
      bestOverlap = overlap;
    }
  }
  return best === null ? null : best.speaker + 1;
}
