import "fake-indexeddb/auto";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import {
  deferred,
  fail,
  fakeCore,
  pinRuntime,
  settle,
  stopFakeCores,
  type PinnedRuntime,
} from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { useUiPreferences } from "../../stores/uiPreferences";
import { putVoiceProfile } from "../../history/database";
import { MenuHost } from "../menus/components/MenuHost";
import { freshState } from "../../testing/screens";
import { ADVISOR_DISMISSED_KEY, advise, gpuCapable, hardwareProbe } from "./api/advisor";
import { chosenGpu, resetHardwareProbe } from "./api/probe";
import { passWindowAt, updateIntervalAt } from "./components/AdvancedTab";
import { SettingsSheet } from "./components/SettingsSheet";

const MODELS = "/models";
const ui = () => useUiPreferences.getState();
const app = () => useAppPreferences.getState();

let runtime: PinnedRuntime;
beforeEach(() => {
  freshState();
  resetHardwareProbe();
  runtime = pinRuntime();
});
afterEach(() => {
  stopFakeCores();
  runtime.restore();
});

/** A desktop core with a models folder, the given installed files and a fixed hardware answer. */
function desktop(files: string[] = [], commands: Record<string, unknown> = {}) {
  return fakeCore({
    files: Object.fromEntries(files.map((f) => [`${MODELS}/${f}`, ""])),
    commands: {
      get_models_folder: MODELS,
      get_hardware_info: { cores: 8, memGB: 16, gpus: ["Intel(R) UHD Graphics 620"] },
      get_download_origins: { codeHost: "http://127.0.0.1:9", modelHub: "http://127.0.0.1:9" },
      is_asr_archive_model: false,
      list_summary_models: [],
      ...commands,
    },
  });
}

async function openSheet(tab?: string) {
  render(
    <>
      <SettingsSheet />
      <MenuHost />
    </>,
  );
  act(() => app().openSettings(tab));
  await act(() => settle());
}

const tab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
const shownTab = () => screen.getByRole("tabpanel").getAttribute("data-tab");
const row = (id: string) => document.querySelector<HTMLElement>(`[data-model="${id}"]`)!;
const pick = (picker: string, entry: string) => {
  fireEvent.click(screen.getByTitle(picker));
  fireEvent.click(screen.getByRole("menuitemradio", { name: entry }));
};
const toggle = (name: string) => fireEvent.click(screen.getByRole("switch", { name }));

describe("advisor", () => {
  it.each([
    ["NVIDIA GeForce RTX 3060", 4, "whisper-turbo"],
    ["Intel(R) UHD Graphics 620", 8, "whisper-base"],
    ["Intel(R) Arc(TM) A770 Graphics", 4, "whisper-turbo"],
    ["AMD Radeon(TM) Graphics", 16, "whisper-small"],
    ["AMD Radeon RX 6600", 4, "whisper-turbo"],
    ["Microsoft Basic Render Driver", 4, "whisper-tiny"],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", 12, "whisper-small"],
    [null, 12, "whisper-small"],
    [null, 0, "whisper-tiny"],
  ])("%s with %i cores gives %s", (gpu, cores, id) => {
    expect(advise(hardwareProbe(cores, null, gpu)).id).toBe(id);
  });

  it("counts a missing processor figure as 4 and words the reason with the count", () => {
    expect(hardwareProbe(0, undefined, "").cores).toBe(4);
    expect(advise(hardwareProbe(6, null, null)).reason).toBe(
      "6 CPU cores run Base in real time ✓ — bigger models are fine for the File tab",
    );
    expect(gpuCapable("Navi 23 [Radeon RX 6600/6600 XT]")).toBe(true);
    expect(chosenGpu(["Intel UHD Graphics 630", "NVIDIA GeForce GTX 1650"])).toBe("NVIDIA GeForce GTX 1650");
  });

  it("shows the card with Download, Use or no button, and a dismissal that lasts", async () => {
    const core = desktop(["whisper/ggml-base.bin"], { download_model: deferred().promise });
    app().setModel({ id: "whisper-tiny", name: "Whisper Tiny", size: "74 MB", langNote: "", backend: "whisper" });
    await openSheet("models");
    const card = screen.getByRole("region", { name: "Recommendation" });
    expect(card.textContent).toContain("Recommended for your PC: Whisper Base");
    expect(card.textContent).toContain("8 cores · Intel(R) UHD Graphics 620");
    expect(within(row("whisper-base")).getByText("For your PC")).toBeTruthy();
    fireEvent.click(within(card).getByText("Use"));
    expect(app().model).toMatchObject({ id: "whisper-base", langNote: "99 languages", size: "142 MB" });
    expect(within(card).queryByText("Use")).toBeNull();
    expect(within(card).queryByText("Download")).toBeNull();
    fireEvent.click(within(card).getByTitle("Dismiss"));
    expect(localStorage.getItem(ADVISOR_DISMISSED_KEY)).toBe("1");
    expect(screen.queryByRole("region", { name: "Recommendation" })).toBeNull();
    tab("General");
    tab("Models");
    await act(() => settle());
    expect(screen.queryByRole("region", { name: "Recommendation" })).toBeNull();
    expect(within(row("whisper-base")).getByText("For your PC")).toBeTruthy();
    expect(core.callsOf("get_hardware_info")).toHaveLength(1);
  });

  it("starts the advised model's download as Get does", async () => {
    const core = desktop([], {
      get_hardware_info: { cores: 16, memGB: 32, gpus: [] },
      download_model: deferred().promise,
    });
    await openSheet("models");
    const card = screen.getByRole("region", { name: "Recommendation" });
    expect(card.textContent).toContain("16 cores · no GPU detected");
    fireEvent.click(within(card).getByText("Download"));
    await act(() => settle());
    expect(core.callsOf("download_model")).toEqual([{ id: "whisper-small" }]);
    expect(row("whisper-small").textContent).toContain("1%");
  });
});

describe("settings sheet", () => {
  it("opens on the asked tab, follows a new request while open, and closes only from the dimmed area", async () => {
    desktop();
    await openSheet();
    expect(shownTab()).toBe("general");
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual([
      "General",
      "Models",
      "AI",
      "Translation",
      "Speakers",
      "Appearance",
      "Advanced",
      "Account",
    ]);
    tab("Advanced");
    expect(shownTab()).toBe("advanced");
    expect(app().settingsTab).toBe("general");
    act(() => app().openSettings("models"));
    expect(shownTab()).toBe("models");
    act(() => ui().set("appLanguage", "French"));
    expect(screen.getByRole("tab", { name: "Modèles" })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Account" })).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(app().settingsOpen).toBe(true);
    fireEvent.mouseDown(document.querySelector(".sheet-scrim")!);
    expect(app().settingsOpen).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  // Each control and what it must leave in the stores.
  const CONTROLS: [string, string, () => void, () => unknown, unknown][] = [
    ["General", "compute device", () => pick("Compute device", "CPU"), () => ui().computeDevice, "CPU"],
    ["General", "streaming", () => toggle("Type while speaking"), () => ui().dictationStream, true],
    ["General", "voice commands", () => toggle("Voice commands"), () => ui().dictationCommands, false],
    ["General", "clean-up", () => toggle("AI cleanup"), () => ui().dictationClean, true],
    ["General", "history", () => toggle("Save dictations to History"), () => ui().saveDictationHistory, false],
    ["General", "background", () => toggle("Run in background"), () => ui().runInBackground, false],
    ["General", "language", () => pick("App language", "Japanese"), () => ui().appLanguage, "Japanese"],
    ["AI", "auto summary", () => toggle("Auto-summarize finished transcripts"), () => ui().autoSummarize, true],
    ["AI", "titles", () => toggle("Auto-generate titles"), () => ui().autoGenerateTitles, false],
    ["AI", "format", () => pick("Default summary format", "Outline"), () => ui().summaryFormat, "Outline"],
    ["Translation", "provider", () => pick("Provider", "MyMemory"), () => app().provider, "MyMemory"],
    ["Translation", "source", () => pick("Source language", "German"), () => app().recentLangs, ["German"]],
    ["Translation", "target", () => pick("Target language", "French"), () => app().target, "French"],
    ["Translation", "by default", () => toggle("Translate by default"), () => app().translate, true],
    ["Speakers", "segmentation", () => pick("Segmentation", "Reverb v1"), () => ui().segModel, "Reverb v1"],
    [
      "Speakers",
      "embedding",
      () => pick("Speaker embedding", "CAM++ (ZH + EN)"),
      () => ui().embModel,
      "CAM++ (ZH + EN)",
    ],
    ["Speakers", "max speakers", () => pick("Max speakers", "3"), () => ui().maxSpeakers, "3"],
    ["Speakers", "voices", () => toggle("Recognize remembered voices"), () => ui().voiceProfiles, false],
    ["Appearance", "dark", () => fireEvent.click(screen.getByText("Dark")), () => app().theme, "dark"],
    ["Appearance", "accent", () => fireEvent.click(screen.getByLabelText("violet")), () => app().accent, "#7c5cff"],
    ["Advanced", "max buffer", () => pick("Max buffer", "30s"), () => ui().maxBuffer, "30s"],
    ["Advanced", "beam", () => pick("Beam size", "10"), () => ui().beam, "10"],
    ["Advanced", "skip silence", () => toggle("Skip silence"), () => ui().skipSilence, false],
    ["Advanced", "word times", () => toggle("Word-level timestamps"), () => ui().wordTimestamps, true],
    ["Advanced", "VAD", () => toggle("Neural VAD (Silero)"), () => ui().vadEnabled, true],
    [
      "Advanced",
      "vocabulary",
      () => fireEvent.change(screen.getByLabelText("Custom vocabulary"), { target: { value: "gRPC, OAuth" } }),
      () => ui().customVocab,
      "gRPC, OAuth",
    ],
    [
      "Advanced",
      "vault",
      () => fireEvent.change(screen.getByLabelText("Obsidian vault folder"), { target: { value: "/v" } }),
      () => ui().obsidianVault,
      "/v",
    ],
  ];

  it.each(CONTROLS)("%s: %s is stored at once", async (tabName, _what, act_, read, expected) => {
    desktop();
    await openSheet();
    tab(tabName);
    await act(() => settle());
    act_();
    expect(read()).toEqual(expected);
    const stored = {
      ...JSON.parse(localStorage.getItem("orlavinth.ui.preferences.v1") ?? "{}"),
      ...JSON.parse(localStorage.getItem("orlavinth.app.preferences.v1") ?? "{}"),
    } as Record<string, unknown>;
    expect(Object.values(stored)).toContainEqual(expected);
  });

  it("hot-key fields write their own key", async () => {
    desktop();
    await openSheet();
    const [dictation, rewrite] = screen.getAllByTitle("Click to change shortcut");
    fireEvent.click(rewrite);
    fireEvent.keyDown(window, { key: "F9" });
    fireEvent.click(dictation);
    fireEvent.keyDown(window, { key: "d", ctrlKey: true, altKey: true });
    expect([ui().hotkey, ui().rewriteHotkey]).toEqual(["Ctrl+Alt+D", "F9"]);
  });

  it("watch folder: the dialog's folder is stored, a cancel keeps it, Stop watching clears it", async () => {
    const answers = ["/home/me/in", null];
    const core = desktop([], { "plugin:dialog|open": () => answers.shift() });
    await openSheet();
    fireEvent.click(screen.getByTitle("Choose a folder to watch"));
    await act(() => settle());
    expect(ui().watchFolder).toBe("/home/me/in");
    expect(core.callsOf("plugin:dialog|open")[0]).toEqual({
      options: { directory: true, multiple: false, title: "Choose a folder to watch" },
    });
    fireEvent.click(screen.getByText("/home/me/in"));
    await act(() => settle());
    expect(ui().watchFolder).toBe("/home/me/in");
    fireEvent.click(screen.getByTitle("Stop watching"));
    expect(ui().watchFolder).toBe("");
    core.answer("plugin:dialog|open", fail("no portal"));
    fireEvent.click(screen.getByText("Off"));
    await act(() => settle());
    expect(ui().watchFolder).toBe("");
    expect(runtime.logs).toContain("warn folder picker failed: no portal");
  });

  it("per-app prompts: Add needs both fields beyond blanks; entries are removed by position", async () => {
    desktop();
    await openSheet();
    const appField = screen.getByPlaceholderText("App (e.g. outlook)");
    const promptField = screen.getByPlaceholderText("Cleanup prompt for this app");
    const add = screen.getByText("Add").closest("button")!;
    fireEvent.change(appField, { target: { value: "   " } });
    fireEvent.change(promptField, { target: { value: "Be formal" } });
    expect(add.disabled).toBe(true);
    fireEvent.change(appField, { target: { value: " slack " } });
    fireEvent.click(add);
    fireEvent.change(appField, { target: { value: "slack" } });
    fireEvent.change(promptField, { target: { value: "Be brief" } });
    fireEvent.keyDown(promptField, { key: "Enter" });
    expect(ui().appPrompts).toEqual([
      { app: "slack", prompt: "Be formal" },
      { app: "slack", prompt: "Be brief" },
    ]);
    expect((appField as HTMLInputElement).value).toBe("");
    fireEvent.click(screen.getAllByLabelText("Remove slack")[0]);
    expect(ui().appPrompts).toEqual([{ app: "slack", prompt: "Be brief" }]);
  });

  it("Advanced: sliders write unrounded values over their ranges; Reset leaves the other keys", async () => {
    expect([passWindowAt(0), passWindowAt(0.5), updateIntervalAt(0), updateIntervalAt(0.5)]).toEqual([
      1, 4.5, 0.5, 2.25,
    ]);
    desktop();
    await openSheet("advanced");
    const slider = screen.getByRole("slider", { name: "Pass window" });
    fireEvent.keyDown(slider, { key: "End" });
    fireEvent.keyDown(screen.getByRole("slider", { name: "Update interval" }), { key: "Home" });
    expect([ui().passWindowSec, ui().updateIntervalSec]).toEqual([8, 0.5]);
    expect(screen.getByText("8.0s of audio per pass")).toBeTruthy();
    toggle("Neural VAD (Silero)");
    fireEvent.change(screen.getByLabelText("VAD model path"), { target: { value: "/vad.bin" } });
    fireEvent.change(screen.getByLabelText("Custom vocabulary"), { target: { value: "Kafka" } });
    pick("Beam size", "1");
    toggle("Skip silence");
    fireEvent.click(screen.getByText("Reset"));
    expect(ui()).toMatchObject({
      passWindowSec: 2.5,
      updateIntervalSec: 2,
      maxBuffer: "8s",
      beam: "5",
      skipSilence: true,
      wordTimestamps: false,
      vadEnabled: true,
      vadModelPath: "/vad.bin",
      customVocab: "Kafka",
    });
  });

  it("Appearance: Auto writes light and outlines Light; the chosen swatch is marked", async () => {
    desktop();
    app().setTheme("dark");
    await openSheet("appearance");
    fireEvent.click(screen.getByText("Auto"));
    expect(app().theme).toBe("light");
    expect(screen.getByText("Light").closest("button")!.getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Auto").closest("button")!.getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByLabelText("default").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByLabelText("rose"));
    fireEvent.click(screen.getByLabelText("default"));
    expect(app().accent).toBe("default");
  });

  it("Speakers: the diarize switch sets both keys; remembered voices are listed and forgotten", async () => {
    await putVoiceProfile({
      id: "voice-1",
      name: "Ada",
      embedding: [1],
      embModel: "w",
      createdAt: "2026-01-02T03:00:00.000Z",
      updatedAt: "2026-01-02T03:00:00.000Z",
    });
    desktop();
    await openSheet("speakers");
    await screen.findByText("Ada");
    toggle("Diarize meetings by default");
    expect([ui().diarizeDefault, app().diarize]).toEqual([true, true]);
    expect(screen.getByText("Remembered 1/2/2026")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Forget Ada"));
    await waitFor(() => expect(screen.queryByText("Ada")).toBeNull());
    expect(screen.getByText("Rename a speaker after a session to remember their voice.")).toBeTruthy();
  });

  it("Translation: the provider note follows the provider", async () => {
    desktop();
    await openSheet("translate");
    expect(document.body.textContent).toContain("Google / MyMemory are online");
    pick("Provider", "Hunyuan-MT (local)");
    expect(document.body.textContent).toContain("Hunyuan-MT runs on your device — nothing is sent to any server.");
  });
});

describe("model lists", () => {
  it("speech: Get shows progress, done lists again and refreshes the ready models; a ready row becomes active", async () => {
    const download = deferred();
    const core = desktop(["whisper/ggml-base.bin"], { download_model: () => download.promise });
    await openSheet("models");
    expect(app().readyModels.map((m) => m.id)).toEqual(["whisper-base"]);
    expect(row("whisper-base").textContent).toContain("Active");
    expect(row("whisper-medium").textContent).toContain("Get");
    fireEvent.click(within(row("whisper-small")).getByText("Get"));
    await act(() => settle());
    expect(core.callsOf("download_model")).toEqual([{ id: "whisper-small" }]);
    expect(row("whisper-small").textContent).toContain("1%");
    act(() => core.emit("model:progress", { id: "whisper-small", received: 4, total: 10, progress: 0.4 }));
    expect(row("whisper-small").textContent).toContain("40%");
    act(() => core.emit("model:progress", { id: "whisper-small", received: 4, total: 10, progress: null }));
    expect(row("whisper-small").textContent).toContain("40%");
    core.files.set(`${MODELS}/whisper/ggml-small.bin`, "");
    act(() => core.emit("model:done", { id: "whisper-small" }));
    await act(() => settle(60));
    expect(app().readyModels.map((m) => m.id)).toEqual(["whisper-base", "whisper-small"]);
    expect(row("whisper-small").textContent).toContain("Select");
    fireEvent.click(row("whisper-small"));
    expect(app().model.id).toBe("whisper-small");
    expect(row("whisper-small").textContent).toContain("Active");
    fireEvent.click(row("whisper-large"));
    expect(app().model.id).toBe("whisper-small");
  });

  it("speech: a refused download or an error event puts Get back", async () => {
    const core = desktop([], { download_model: fail("offline") });
    await openSheet("models");
    fireEvent.click(within(row("whisper-tiny")).getByText("Get"));
    await act(() => settle());
    expect(row("whisper-tiny").textContent).toContain("Get");
    act(() => core.emit("model:progress", { id: "whisper-large", received: 1, total: 2, progress: 0.5 }));
    expect(row("whisper-large").textContent).toContain("50%");
    act(() => core.emit("model:error", { id: "whisper-large", message: "x" }));
    expect(row("whisper-large").textContent).toContain("Get");
  });

  const SUMMARY = [
    { id: "qwen3-0.6b-q8", name: "Qwen3 0.6B", sizeLabel: "680 MB", note: "Fast", rec: false, downloaded: true },
    { id: "qwen3-4b-q4km", name: "Qwen3 4B", sizeLabel: "2.60 GB", note: "Best", rec: true, downloaded: false },
    { id: "hy-mt1.5-1.8b", name: "Hunyuan", sizeLabel: "1.13 GB", note: "", rec: false, downloaded: true },
  ].map((m) => ({ ...m, file: `${m.id}.gguf`, url: "", isTranslation: m.id.startsWith("hy-") }));

  it("summary: the translation model is left out; Get, progress, Select, Active; delete asks first", async () => {
    const core = desktop([], {
      list_summary_models: SUMMARY,
      download_summary_model: deferred().promise,
      delete_summary_model: null,
    });
    app().setSummaryModel("qwen3-0.6b-q8");
    await openSheet("ai");
    expect(document.querySelector('[data-model="hy-mt1.5-1.8b"]')).toBeNull();
    expect(row("qwen3-0.6b-q8").textContent).toContain("Active");
    fireEvent.click(within(row("qwen3-4b-q4km")).getByText("Get"));
    await act(() => settle());
    expect(core.callsOf("download_summary_model")).toEqual([{ id: "qwen3-4b-q4km" }]);
    act(() => core.emit("llm:progress", { id: "qwen3-4b-q4km", received: 1, total: 4, progress: 0.25 }));
    expect(row("qwen3-4b-q4km").textContent).toContain("25%");
    act(() => core.emit("llm:done", { id: "qwen3-4b-q4km" }));
    expect(row("qwen3-4b-q4km").textContent).toContain("Select");
    fireEvent.click(row("qwen3-4b-q4km"));
    expect(app().summaryModel).toBe("qwen3-4b-q4km");

    fireEvent.click(within(row("qwen3-4b-q4km")).getByTitle("Delete model from disk"));
    expect(screen.getByRole("dialog", { name: "Delete this summary model from disk? You can re-download it later." }));
    fireEvent.click(screen.getByText("Cancel"));
    expect(core.callsOf("delete_summary_model")).toEqual([]);
    fireEvent.click(within(row("qwen3-4b-q4km")).getByTitle("Delete model from disk"));
    fireEvent.click(screen.getByText("Delete"));
    await act(() => settle());
    expect(core.callsOf("delete_summary_model")).toEqual([{ id: "qwen3-4b-q4km" }]);
    expect(row("qwen3-4b-q4km").textContent).toContain("Get");
    expect(app().summaryModel).toBe("qwen3-4b-q4km");
  });

  it("translation model: only its own events move it; done lists again", async () => {
    const listing = SUMMARY.map((m) => ({ ...m, downloaded: false }));
    const core = desktop([], { list_summary_models: () => listing, download_summary_model: deferred().promise });
    await openSheet("translate");
    fireEvent.click(screen.getByLabelText("Get Hunyuan-MT 1.5 1.8B"));
    await act(() => settle());
    expect(core.callsOf("download_summary_model")).toEqual([{ id: "hy-mt1.5-1.8b" }]);
    act(() => core.emit("llm:progress", { id: "qwen3-4b-q4km", received: 1, total: 2, progress: 0.5 }));
    expect(document.body.textContent).toContain("1%");
    act(() => core.emit("llm:progress", { id: "hy-mt1.5-1.8b", received: 1, total: 2, progress: 0.63 }));
    expect(document.body.textContent).toContain("63%");
    listing[2].downloaded = true;
    act(() => core.emit("llm:done", { id: "hy-mt1.5-1.8b" }));
    await act(() => settle());
    expect(screen.getByText("Downloaded")).toBeTruthy();
    expect(core.callsOf("list_summary_models").length).toBeGreaterThanOrEqual(2);
  });

  it("diarization: progress without a key moves every running row; the disk is read again after", async () => {
    const first = deferred();
    const second = deferred();
    const core = desktop([], {
      download_and_extract_archive: () => first.promise,
      download_file: () => second.promise,
    });
    await openSheet("speakers");
    await act(() => settle(40));
    fireEvent.click(screen.getByLabelText("Get Reverb v1"));
    fireEvent.click(screen.getByLabelText("Get WeSpeaker"));
    await act(() => settle(40));
    act(() => core.emit("download_progress", [3, 4]));
    expect(row("reverb-v1").textContent).toContain("75%");
    expect(row("wespeaker-resnet34").textContent).toContain("75%");
    core.dirs.add(`${MODELS}/sherpa-onnx-reverb-diarization-v1`);
    core.files.set(`${MODELS}/sherpa-onnx-reverb-diarization-v1/model.onnx`, "");
    first.resolve("done");
    second.resolve(fail("refused"));
    await act(() => settle(80));
    expect(row("wespeaker-resnet34").textContent).toContain("Get");
    expect(runtime.logs.some((l) => l.startsWith("warn diarize model download failed"))).toBe(true);
  });
});

describe("outside the desktop shell", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("lists the catalog, and Get moves a model to ready by itself without calling the core", async () => {
    const core = fakeCore({ desktop: false });
    await openSheet("models");
    fireEvent.click(within(row("whisper-tiny")).getByText("Get"));
    await act(() => runtime.advance(220 * 60));
    expect(row("whisper-tiny").textContent).toContain("Select");
    tab("AI");
    fireEvent.click(within(row("phi-3.5-mini-q4km")).getByText("Get"));
    await act(() => runtime.advance(220 * 60));
    expect(row("phi-3.5-mini-q4km").textContent).toContain("Select");
    expect(core.calls).toEqual([]);
  });
});
