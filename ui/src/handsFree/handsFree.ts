// What the dictation and rewrite flows share: one toggle at a time, which of the two is listening, the capture
// both use, and the choice of the language model.
import type { CaptureRequest, IpcAdapter } from "../adapter";
import { emitEvent, type FrontEvents, listSummaryModels } from "../backend";
import { useAppPreferences } from "../stores/appPreferences";

export type HandsFreeMode = "dictation" | "rewrite" | null;

export interface HandsFreeShared {
  /** A toggle of either flow is being handled; other presses meanwhile are dropped. */
  busy: boolean;
  mode: HandsFreeMode;
  adapter: () => IpcAdapter;
}

/** Short windows and quick updates: hands-free phrases should land soon after they are said. */
export function handsFreeCapture(): CaptureRequest {
  const app = useAppPreferences.getState();
  return {
    mode: "mic",
    language: app.language,
    asrModel: app.model.id,
    translate: false,
    diarize: false,
    batch: false,
    fastChunks: true,
  };
}

/**
 * After a stop: waits until the capture's last lines have arrived (they are recognised after the stop returns),
 * so that a listener removed afterwards has heard them all.
 */
export async function lastLinesIn(adapter: IpcAdapter): Promise<void> {
  await adapter.whenEnded?.();
}

/** The downloaded language model to use: the chosen summary model when it is there, else the first one. */
export async function handsFreeModel(): Promise<string | null> {
  const usable = (await listSummaryModels()).filter((m) => m.downloaded && !m.isTranslation);
  const chosen = useAppPreferences.getState().summaryModel;
  return (usable.find((m) => m.id === chosen) ?? usable[0])?.id ?? null;
}

/** The flows report their state to the pill; a window that cannot be reached is no reason to stop. */
export function emitQuietly<K extends "dictation:state" | "rewrite:state">(name: K, payload: FrontEvents[K]): void {
  void emitEvent(name, payload).catch(() => {});
}
