// The updater plug-in: a check that answers an update handle or null, and the download and install of a handle
// with its progress reported on an event channel of this window.
import { invoke, listen } from "./bridge";

/** An offered update, as `plugin:updater|check` answers it. */
export interface UpdateHandle {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string;
  rawJson: unknown;
  /** Why this copy cannot install it itself (a package manager's copy); null when it can. */
  installNote: string | null;
}

export type UpdateDownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const checkUpdate = () => invoke<UpdateHandle | null>("plugin:updater|check");

let channels = 0;

/** Downloads the update, verifies it and installs it; `onEvent` hears the download's progress. */
export async function downloadAndInstall(rid: number, onEvent: (event: UpdateDownloadEvent) => void): Promise<void> {
  channels += 1;
  const channel = `updater:download-${Date.now()}-${channels}`;
  const off = await listen<UpdateDownloadEvent>(channel, (e) => onEvent(e.payload));
  try {
    await invoke<null>("plugin:updater|download_and_install", { rid, onEvent: channel });
  } finally {
    off();
  }
}
