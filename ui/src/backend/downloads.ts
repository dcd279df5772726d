// Downloads by URL, and the audio of media links through yt-dlp.
import { call } from "./core";
import { getTempPath } from "./paths";

export interface DownloadAudioResult {
  path: string;
  title: string;
}

/** Streams a URL into a file; progress as `download_progress`. */
export const downloadFile = (url: string, path: string) => call("download_file", { url, path });
/** Downloads a .tar.bz2 archive and unpacks it as `extractName` inside `destFolder`. */
export const downloadAndExtractArchive = (url: string, destFolder: string, extractName: string) =>
  call("download_and_extract_archive", { url, destFolder, extractName });
export const downloadAudio = (url: string, outPath: string) =>
  call("download_audio", { url, outPath }) as Promise<DownloadAudioResult>;
export const getLatestYtdlpVersion = () => call("get_latest_ytdlp_version");

/** Where the models this front end fetches itself come from: scheme and host, no trailing slash. */
export interface DownloadOrigins {
  codeHost: string;
  modelHub: string;
}

/** The core's address settings, so that a mirror (or a test's fake) serves these downloads too. */
export const getDownloadOrigins = () => call("get_download_origins") as Promise<DownloadOrigins>;

/** Downloads a link's audio as M4A into today's temporary folder; progress as `link:progress`. */
export async function fetchLink(url: string): Promise<DownloadAudioResult> {
  const outPath = await getTempPath("m4a");
  return downloadAudio(url, outPath);
}
