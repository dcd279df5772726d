// Playback of a saved transcript: its audio when there is some, else a one-second timer over its duration.
import { useCallback, useEffect, useState } from "react";
import { assetUrl } from "../../../backend";
import { log } from "../../../runtime";
import { moveMedia } from "../../../components/media";

const finiteDuration = (el: HTMLAudioElement | null): number | null => {
  const d = el?.duration ?? NaN;
  return Number.isFinite(d) && d > 0 ? d : null;
};

/** `resetKey` changes when another record is shown: playback stops and starts again at the beginning. */
export function usePlayback(mediaPath: string | null | undefined, duration: number, resetKey: string) {
  const [audio, setAudio] = useState<HTMLAudioElement | null>(null);
  const [url, setUrl] = useState<{ path: string; url: string } | null>(null);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const path = mediaPath?.trim() ?? "";
  const [shown, setShown] = useState({ path, resetKey });
  if (shown.path !== path || shown.resetKey !== resetKey) {
    setShown({ path, resetKey });
    setPlaying(false);
    if (shown.resetKey !== resetKey) setPosition(0);
  }

  useEffect(() => {
    if (!path) return;
    let live = true;
    assetUrl(path).then(
      (u) => live && setUrl({ path, url: u }),
      (error) => log.warn("no playable address for the saved audio:", error),
    );
    return () => {
      live = false;
    };
  }, [path]);
  const src = url && url.path === path ? url.url : null;

  // Without audio the position moves by the clock, one second of transcript per second.
  useEffect(() => {
    if (!playing || src) return;
    const timer = setInterval(() => {
      setPosition((p) => Math.min(1, p + 1 / duration));
    }, 1000);
    return () => clearInterval(timer);
  }, [playing, src, duration]);
  if (playing && !src && position >= 1) setPlaying(false);

  const play = useCallback(() => {
    setPlaying(true);
    if (src && audio) audio.play().catch(() => setPlaying(false));
  }, [src, audio]);

  const pause = useCallback(() => {
    setPlaying(false);
    audio?.pause();
  }, [audio]);

  /** Moves to a fraction of the transcript; the audio follows when it knows its length. */
  const seek = useCallback(
    (fraction: number) => {
      const f = Math.max(0, Math.min(1, fraction));
      setPosition(f);
      const d = finiteDuration(audio);
      if (audio && d !== null) moveMedia(audio, f * d);
    },
    [audio],
  );

  /** Moves to a time in seconds of the transcript; gives the position it set. */
  const seekSeconds = useCallback(
    (seconds: number) => {
      const f = Math.min(1, seconds / duration);
      setPosition(f);
      if (audio && finiteDuration(audio) !== null) moveMedia(audio, seconds);
      return f;
    },
    [audio, duration],
  );

  const audioProps = {
    ref: setAudio,
    src: src ?? undefined,
    preload: "metadata",
    onTimeUpdate: () => {
      const d = finiteDuration(audio);
      if (audio && d !== null) setPosition(audio.currentTime / d);
    },
    onEnded: () => setPlaying(false),
  } as const;

  return { hasAudio: src !== null, playing, position, play, pause, seek, seekSeconds, audioProps };
}
