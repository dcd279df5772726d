import { PREVIEW_LANGUAGE_MODELS } from "./languageModels";
import {
  deviceMenu,
  microphoneMenu,
  modelMenu,
  modelMenuDetail,
  sourceBadge,
  speakerColour,
  speakerLabel,
  systemAudioMenu,
  type AudioDevice,
} from "./options";
import { SPEECH_MODEL_GROUPS, SPEECH_MODELS, findSpeechModel, toModelRecord } from "./speechModels";

const device = (name: string, isInput: boolean, id = "0"): AudioDevice => ({ name, isInput, id, isDefault: false });

describe("speech-model catalog", () => {
  it("holds 26 models with unique ids in 5 groups, in the order of the Models tab", () => {
    expect(SPEECH_MODEL_GROUPS.map((g) => [g.name, g.models.length])).toEqual([
      ["General · Whisper", 8],
      ["Chinese-focused", 7],
      ["Broadly multilingual", 5],
      ["English · fast", 3],
      ["Streaming · word-by-word", 3],
    ]);
    expect(new Set(SPEECH_MODELS.map((m) => m.id)).size).toBe(26);
    expect(SPEECH_MODELS[0].id).toBe("whisper-turbo");
    expect(SPEECH_MODELS.at(-1)?.id).toBe("streaming-zipformer-zh-en");
    expect(findSpeechModel("streaming-nemotron-06b")).toBeUndefined();
  });

  it("the active model is a copy with the language note under langNote", () => {
    expect(toModelRecord(findSpeechModel("canary-180m-flash")!)).toEqual({
      id: "canary-180m-flash",
      name: "Canary 180M",
      size: "210 MB",
      langNote: "EN · ES · DE · FR + translate",
      backend: "canary",
    });
    expect(findSpeechModel("whisper-medium")).toMatchObject({ state: "downloading", progress: 0.62 });
    expect(PREVIEW_LANGUAGE_MODELS.filter((m) => m.rec).map((m) => m.id)).toEqual(["qwen3-4b-q4km"]);
  });
});

describe("choice lists", () => {
  it("microphone menu: inputs once each, all system audio, then outputs once each", () => {
    const devices = [
      device("Speakers", false),
      device("USB Mic", true),
      device("USB Mic", true, "2"),
      device("Webcam", true),
      device("HDMI", false),
      device("Speakers", false),
    ];
    expect(microphoneMenu(devices)).toEqual(["USB Mic", "Webcam", "System Audio (all)", "Speakers", "HDMI"]);
    expect(systemAudioMenu(devices, ["old"])).toEqual(["System Audio (all)", "Speakers", "HDMI"]);
    expect(systemAudioMenu([device("USB Mic", true)], ["old"])).toEqual(["old"]);
  });

  it.each([
    [["RTX 4070", "Intel Arc"], "Web GPU", ["Auto", "RTX 4070", "Intel Arc", "CPU"]],
    [[], "Web GPU", ["Auto", "Web GPU", "CPU"]],
    [[], "", ["Auto", "GPU", "CPU"]],
  ])("device menu from %j and %j", (gpus, detected, menu) => {
    expect(deviceMenu(gpus, detected)).toEqual(menu);
  });

  it("model menu: installed models in the desktop shell, ready previews outside", () => {
    expect(modelMenu(true, [])).toEqual([]);
    const preview = modelMenu(false, []);
    expect(preview.map((m) => m.id)).toEqual(["whisper-turbo", "whisper-base", "moonshine-base-en-q2026"]);
    expect(modelMenuDetail(preview[0])).toBe("1.5 GB · 99 languages");
  });

  it.each([
    [1, "#ff9500"],
    [3, "#5e5ce6"],
    [4, "#ff9500"],
    [8, "#30b0c7"],
  ])("speaker %d is drawn in %s", (n, colour) => {
    expect(speakerColour(n)).toBe(colour);
  });

  it("speakers are labelled by name or number", () => {
    expect([speakerLabel(2, { 2: "Ana" }), speakerLabel(3, { 2: "Ana" })]).toEqual(["Ana", "Speaker 3"]);
  });

  it.each([
    ["live", "LIVE"],
    ["record", "REC"],
    ["dictation", "DICT"],
    ["link", "LINK"],
    ["podcast", "FILE"],
    [undefined, "FILE"],
    ["constructor", "FILE"],
  ])("source %j shows the %s badge", (source, label) => {
    expect(sourceBadge(source).label).toBe(label);
  });
});
