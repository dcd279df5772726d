// The voice-activity model, fetched in the background when the main window starts.
import { VAD_MODEL } from "./catalog";
import { isDesktopShell } from "../backend/core";
import { downloadFile, getDownloadOrigins } from "../backend/downloads";
import { getModelsFolder } from "../backend/paths";
import { exists } from "../ipc/fs";
import { log } from "../runtime";

/** The model's path once it is present, or null outside the desktop shell and on any failure. */
export async function ensureBackgroundModels(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  try {
    const path = `${await getModelsFolder()}/${VAD_MODEL.fileName}`;
    if (!(await exists(path))) {
      log.info("Downloading Whisper VAD model in background…");
      await downloadFile(VAD_MODEL.fileUrl(await getDownloadOrigins()), path);
    }
    return path;
  } catch (error) {
    log.debug("VAD background download skipped:", error);
    return null;
  }
}
