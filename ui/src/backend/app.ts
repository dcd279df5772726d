// Small application commands, and opening links and local files.
import { mediaUrl } from "../ipc/asset";
import { openUrl } from "../ipc/opener";
import { call, isDesktopShell } from "./core";

export const getArgv = () => call<string[]>("get_argv");
export const getCommitHash = () => call<string>("get_commit_hash");
export const isAvx2Enabled = () => call<boolean>("is_avx2_enabled");
export const trackAnalyticsEvent = (name: string, props?: unknown) =>
  call<null>("track_analytics_event", { name, props });
export const isOnline = (timeout?: number) => call<boolean>("is_online", { timeout });
/** The core accepts the job id and replies null. */
export const cancelTranscription = (jobId: string) => call<null>("cancel_transcription", { jobId });
export const openSystemAudioSettings = () => call<null>("open_system_audio_settings");
export const requestSystemAudioPermission = () => call<boolean>("request_system_audio_permission");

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
