// The File screen's player: play and pause, the time, a seek bar and the duration.
import { useCallback, useState } from "react";
import { PlayPauseButton } from "../../../components/controls";
import { clockTime } from "../../../components/time";
import { moveMedia } from "../../../components/media";

export function useFilePlayer() {
  const [audio, setAudio] = useState<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [follow, setFollow] = useState(true);

  const play = useCallback(() => {
    setFollow(true);
    audio?.play().then(
      () => setPlaying(true),
      () => setPlaying(false),
    );
  }, [audio]);
  const pause = useCallback(() => {
    audio?.pause();
    setPlaying(false);
  }, [audio]);
  const seekTo = useCallback(
    (seconds: number) => {
      if (audio) moveMedia(audio, Math.max(0, seconds));
      setTime(Math.max(0, seconds));
    },
    [audio],
  );
  const reset = useCallback(() => {
    audio?.pause();
    setPlaying(false);
    setTime(0);
    setDuration(0);
  }, [audio]);

  return {
    setAudio,
    playing,
    time,
    duration,
    follow,
    setFollow,
    play,
    pause,
    seekTo,
    reset,
    setTime,
    setDuration,
    setPlaying,
  };
}

export type FilePlayerState = ReturnType<typeof useFilePlayer>;

export function FilePlayer({ player, url }: { player: FilePlayerState; url: string }) {
  const { setAudio, setDuration, setTime, setPlaying } = player;
  const fraction = player.duration > 0 ? Math.min(1, player.time / player.duration) : 0;
  return (
    <div className="card file-player">
      <audio
        ref={setAudio}
        src={url}
        preload="metadata"
        onLoadedMetadata={(e) => {
          const d = e.currentTarget.duration;
          if (Number.isFinite(d)) setDuration(d);
        }}
        onTimeUpdate={(e) => setTime(e.currentTarget.currentTime)}
        onPause={() => setPlaying(false)}
        onEnded={() => setPlaying(false)}
      />
      <PlayPauseButton playing={player.playing} onPlay={player.play} onPause={player.pause} />
      <span className="tv-clock">{clockTime(player.time)}</span>
      <div
        className="seek-bar"
        role="slider"
        tabIndex={0}
        aria-label="Seek"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(fraction * 100)}
        onClick={(e) => {
          const box = e.currentTarget.getBoundingClientRect();
          if (box.width > 0 && player.duration > 0)
            player.seekTo(((e.clientX - box.left) / box.width) * player.duration);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowRight") player.seekTo(Math.min(player.duration, player.time + 5));
          else if (e.key === "ArrowLeft") player.seekTo(player.time - 5);
          else return;
          e.preventDefault();
        }}
      >
        <div className="seek-fill" style={{ width: `${fraction * 100}%` }} />
      </div>
      <span className="tv-clock">{clockTime(player.duration)}</span>
    </div>
  );
}
