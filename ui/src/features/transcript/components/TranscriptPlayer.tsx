// The Transcript view's player: the saved audio with its own controls, stepping from segment to segment.
import { PlayPauseButton } from "../../../components/controls";
import { SkipBackIcon, SkipForwardIcon } from "../../../components/icons";
import { Slider } from "../../../components/Slider";
import { clockTime } from "../../../components/time";
import { secondsAt } from "../api/transcript";
import type { TranscriptActions } from "../hooks/useTranscriptActions";

export function TranscriptPlayer({ actions }: { actions: TranscriptActions }) {
  const { player, duration, segments, current, seekSegment } = actions;
  return (
    <div className="tv-player">
      {/* The saved audio; the view plays it with its own controls. */}
      <audio {...player.audioProps} />
      <button
        type="button"
        className="btn ghost icon"
        aria-label="Previous segment"
        onClick={() => seekSegment(Math.max(0, current - 1))}
      >
        <SkipBackIcon size={14} />
      </button>
      <PlayPauseButton playing={player.playing} onPlay={player.play} onPause={player.pause} />
      <button
        type="button"
        className="btn ghost icon"
        aria-label="Next segment"
        onClick={() => seekSegment(Math.min(segments.length - 1, current + 1))}
      >
        <SkipForwardIcon size={14} />
      </button>
      <span className="tv-clock">{clockTime(secondsAt(player.position, duration))}</span>
      <Slider value={player.position} onChange={player.seek} label="Position" gray step={Math.min(1, 5 / duration)} />
      <span className="tv-clock">{clockTime(duration)}</span>
    </div>
  );
}
