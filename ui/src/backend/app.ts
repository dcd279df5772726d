// Small application commands, and opening links and local files.
import { mediaUrl } from "../ipc/asset";
import { openUrl } from "../ipc/opener";
import { call, isDesktopShell } from "./core";

export const getArgv = () => call("get_argv");
export const getCommitHash = () => call("get_commit_hash");
export const isAvx2Enabled = () => call("is_avx2_enabled");
export const trackAnalyticsEvent = (name: string, props?: unknown) => call("track_analytics_event", { name, props });
export const isOnline = (timeout?: number) => call("is_online", { timeout });
/** The core accepts the job id and replies null. */
export const cancelTranscription = (jobId: string) => call("cancel_transcription", { jobId });
/** What went wrong at the start that the user must hear of; the first caller takes them, so each is shown once. */
export const takeStartupNotices = () => call("take_startup_notices");
export const openSystemAudioSettings = () => call("open_system_audio_settings");
export const requestSystemAudioPermission = () => call("request_system_audio_permission");

/** Opens a URL with the system's handler; in a plain browser a new tab without an opener reference. */
export async function openExternal(url: string): Promise<void> {
  if (isDesktopShell()) return openUrl(url);
  try {
    window.open(url, "_blank", "noopener,noreferrer");
  } catch {
    // a blocked pop-up is not the caller's problem
  }
}

/** A URL under which `<audio>` can play and seek a local file (the web view's media player needs the relay). */
export const assetUrl = (path: string): Promise<string> => mediaUrl(path);

/**
 * The length in seconds of a local audio or video file as the web view's media player reads it; null outside the
 * desktop shell, for a file the player cannot read, or with no answer within `limitMs`.
 */
export async function mediaDuration(path: string, limitMs = 20_000): Promise<number | null> {
  if (!isDesktopShell()) return null;
  let url: string;
  try {
    url = await assetUrl(path);
  } catch {
    return null;
  }
  return new Promise((resolve) => {
    const media = document.createElement("audio");
    const end = (seconds: number | null) => {
      clearTimeout(limit);
      media.onloadedmetadata = media.onerror = null;
      media.removeAttribute("src");
      resolve(seconds);
    };
    const limit = setTimeout(() => end(null), limitMs);
    media.preload = "metadata";
    media.onloadedmetadata = () => end(Number.isFinite(media.duration) && media.duration > 0 ? media.duration : null);
    media.onerror = () => end(null);
    media.src = url;
  });
}
