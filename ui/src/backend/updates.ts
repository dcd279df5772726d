// The application's version and its updates. Outside the desktop shell no update is offered and installing
// does nothing.
import { getVersion, relaunch } from "../ipc/app";
import { checkUpdate, downloadAndInstall, type UpdateDownloadEvent, type UpdateHandle } from "../ipc/updater";
import { isDesktopShell } from "./core";

export type UpdateOffer = UpdateHandle;
export type { UpdateDownloadEvent };

/** The version the application reports ("1.0.0"). */
export const appVersion = () => getVersion();

/** The newer version the update feed offers, or null. */
export async function checkForUpdate(): Promise<UpdateOffer | null> {
  if (!isDesktopShell()) return null;
  return checkUpdate();
}

/** Downloads, verifies and installs the offered update; the application keeps running until `restartApp`. */
export async function downloadAndInstallUpdate(
  offer: UpdateOffer,
  onEvent: (event: UpdateDownloadEvent) => void,
): Promise<void> {
  if (!isDesktopShell()) return;
  await downloadAndInstall(offer.rid, onEvent);
}

/** Ends the application and starts it again (into the installed update). */
export async function restartApp(): Promise<void> {
  if (!isDesktopShell()) return;
  await relaunch();
}
