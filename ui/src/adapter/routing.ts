// How a capture request becomes devices and an engine for the core's live session.
import type { AudioDevice } from "../backend";

export const SYSTEM_AUDIO_ALL = "System Audio (all)";

/** The device of one direction by name, else that direction's default, else its first; null when none. */
export function pickDevice(devices: readonly AudioDevice[], input: boolean, name: string): AudioDevice | null {
  const side = devices.filter((d) => d.isInput === input);
  return side.find((d) => d.name === name) ?? side.find((d) => d.isDefault) ?? side[0] ?? null;
}

export interface DeviceChoice {
  device: AudioDevice | null;
  outputDevice: AudioDevice | null;
}

export interface DeviceWish {
  mode: string;
  deviceId?: string;
  micOnly?: boolean;
  micDevice: string;
  sysSource: string;
}

/** The capture's microphone or output device; throws the user-facing text when there is none. */
export function chooseDevices(devices: readonly AudioDevice[], wish: DeviceWish): DeviceChoice {
  const output = (name: string): DeviceChoice => {
    const outputDevice = pickDevice(devices, false, name);
    if (!outputDevice) throw new Error("No output device available for system-audio capture");
    return { device: null, outputDevice };
  };
  if (wish.mode === "system") return output(wish.deviceId || wish.sysSource);
  const wanted = wish.deviceId || wish.micDevice;
  const namesOutput = wanted === SYSTEM_AUDIO_ALL || devices.some((d) => !d.isInput && d.name === wanted);
  if (!wish.micOnly && namesOutput) return output(wanted);
  const device = pickDevice(devices, true, wanted);
  if (!device) throw new Error("No microphone found");
  return { device, outputDevice: null };
}

export interface LiveEngine {
  liveEngine: string | null;
  liveVariant: string | null;
  streamingEngine: string | null;
  streamingVariant: string | null;
}

const byModel = (modelId: string, variants: Record<string, string>, otherwise: string) =>
  variants[modelId] ?? otherwise;

/** The chunk engine's variant of each in-process family; families without one take none. */
const CHUNK_VARIANTS: Record<string, (modelId: string) => string | null> = {
  parakeet: (id) => byModel(id, { "parakeet-tdt-v3": "tdt-v3" }, "tdt-v2"),
  sensevoice: (id) => byModel(id, { "sensevoice-funasr-nano-int8": "funasr-nano-int8" }, "small"),
  moonshine: (id) =>
    byModel(
      id,
      {
        "moonshine-tiny-en-q2026": "tiny-en-2026-02-27",
        "moonshine-base-en-q2026": "base-en-2026-02-27",
        "moonshine-base-zh-q2026": "base-zh-2026-02-27",
      },
      "tiny-en-2026-02-27",
    ),
  firered: (id) => byModel(id, { "firered-asr2-ctc": "ctc" }, "enc-dec"),
  omnilingual: (id) => byModel(id, { "omnilingual-300m-int8": "300m" }, "1b"),
  qwen3: () => "0.6b-int8",
};

const NONE: LiveEngine = { liveEngine: null, liveVariant: null, streamingEngine: null, streamingVariant: null };

/** The engine of a capture from the active model's family and the requested model; none means the sidecar. */
export function routeLiveEngine(family: string, modelId: string, batch: boolean): LiveEngine {
  if (batch) return NONE;
  if (family === "nemotron") return { ...NONE, streamingEngine: "nemotron" };
  if (family === "zipformer") {
    const variant = byModel(
      modelId,
      { "streaming-zipformer-zh-en": "zh-en", "streaming-x-asr-zh-en": "x-zh-en" },
      "en",
    );
    return { ...NONE, streamingEngine: "zipformer", streamingVariant: variant };
  }
  if (!family || family === "whisper" || modelId.startsWith("whisper")) return NONE;
  return { ...NONE, liveEngine: family, liveVariant: CHUNK_VARIANTS[family]?.(modelId) ?? null };
}
