// The installed adapter: the main window installs one when it starts; the other windows listen directly.
import { isDesktopShell } from "../backend";
import { createBrowserAdapter } from "./browserAdapter";
import { createDesktopAdapter } from "./desktopAdapter";
import type { IpcAdapter } from "./types";

export type { CaptureRequest, IpcAdapter, StopOptions, StopResult } from "./types";
export { createBrowserAdapter } from "./browserAdapter";
export { createDesktopAdapter, listenNow } from "./desktopAdapter";

let installed: IpcAdapter | null = null;

/** Installs the desktop adapter inside the desktop shell, else the browser demonstration; returns it. */
export function installAdapter(
  adapter: IpcAdapter = isDesktopShell() ? createDesktopAdapter() : createBrowserAdapter(),
) {
  installed = adapter;
  return adapter;
}

/** The installed adapter; fails before installation. */
export function ipcAdapter(): IpcAdapter {
  if (!installed) throw new Error("IPC adapter not initialised");
  return installed;
}

/** Forgets the installed adapter (tests). */
export function uninstallAdapter(): void {
  installed = null;
}
