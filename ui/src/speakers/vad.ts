// The voice-activity model, fetched in the background when the main window starts.
import { VAD_MODEL } from "./catalog";
import { downloadFile, fileExists, getModelsFolder, isDesktopShell } from "./core";

/** The model's path once it is present, or null outside the desktop shell and on any failure. */
export async function ensureBackgroundModels(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  try {
    const path = `${await getModelsFolder()}/${VAD_MODEL.fileName}`;
    if (!(await fileExists(path))) {
      console.info("Downloading Whisper VAD model in background…");
      await downloadFile(VAD_MODEL.fileUrl, path);
    }
    return path;
  } catch (error) {
    console.debug("VAD background download skipped:", error);
    return null;
  }
}
