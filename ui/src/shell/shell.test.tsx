import { act, fireEvent, render, screen } from "@testing-library/react";
import { deferred, fail, fakeCore, settle, stopFakeCores, type FakeCore } from "../testing/fakeCore";
import { useAppPreferences } from "../stores/appPreferences";
import { useLiveTranscript } from "../stores/liveTranscript";
import { useUiPreferences } from "../stores/uiPreferences";
import { freshState } from "../testing/screens";
import { ipcAdapter } from "../adapter";
import { resetHardwareProbe } from "../features/settings/api/probe";
import { App } from "./App";

beforeEach(() => {
  freshState();
  resetHardwareProbe();
});
afterEach(stopFakeCores);

function desktop(extra: Record<string, unknown> = {}): FakeCore {
  return fakeCore({
    commands: {
      get_models_folder: "/models",
      get_gpu_devices: [],
      download_file: null,
      set_dictation_hotkey: null,
      set_rewrite_hotkey: null,
      release_models: true,
      "plugin:event|listen": 1,
      "plugin:event|unlisten": null,
      "plugin:window|hide": null,
      "plugin:window|destroy": null,
      "plugin:window|get_all_windows": ["main", "dict", "pip"],
      ...extra,
    },
    files: { "/models/whisper/ggml-tiny.bin": "", "/models/ggml-silero-v6.2.0.bin": "" },
  });
}

const start = async () => {
  render(<App role="main" />);
  await act(() => settle(40));
};

describe("main shell", () => {
  it("shows the sidebar and the screen's title, and marks History while a transcript is open", async () => {
    desktop();
    await start();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Live Audio");
    fireEvent.click(screen.getByRole("button", { name: "File" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("File");
    expect(screen.getByText("Import audio or video")).toBeTruthy();
    act(() => useAppPreferences.getState().setScreen("transcript"));
    expect(screen.getByRole("button", { name: "History" }).getAttribute("aria-current")).toBe("page");
    fireEvent.click(screen.getByRole("button", { name: "Hide sidebar" }));
    expect(screen.getByRole("button", { name: "Show sidebar" })).toBeTruthy();
    act(() => useUiPreferences.getState().set("appLanguage", "French"));
    expect(screen.getByRole("button", { name: "Fichier" })).toBeTruthy();
  });

  it("names the GPU as the system lists it, not as the web view masks it, and applies the chosen accent", async () => {
    desktop({
      get_hardware_info: { cores: 8, memGB: 16, gpus: ["Intel UHD Graphics 630", "NVIDIA GeForce RTX 3060"] },
    });
    await start();
    expect(useUiPreferences.getState().detectedGpu).toBe("NVIDIA GeForce RTX 3060");
    act(() => useAppPreferences.getState().setAccent("#7c5cff"));
    expect(document.documentElement.style.getPropertyValue("--accent")).toBe("#7c5cff");
    act(() => useAppPreferences.getState().setAccent("default"));
    expect(document.documentElement.style.getPropertyValue("--accent")).toBe("");
  });

  const CUDA = { index: 0, name: "CUDA0", description: "NVIDIA GeForce RTX 3060", type: "gpu" };
  const NONE = { cores: 8, memGB: 16, gpus: [] };
  const DETECTING = "Detecting available GPU…";
  it.each([
    ["nothing listed or found", [], NONE, DETECTING, "Detected: none", "no GPU detected"],
    ["both look-ups failing", fail("nolt devices failed"), fail("no system"), DETECTING, "Detected: none", "no GPU"],
    ["the sidecar's GPUs", [CUDA], NONE, DETECTING, "Detected: CUDA0", "no GPU detected"],
    [
      "only the system's adapter",
      [],
      { ...NONE, gpus: ["NVIDIA GeForce RTX 3060"] },
      "Detected: NVIDIA GeForce RTX 3060",
      "Detected: NVIDIA GeForce RTX 3060",
      "8 cores · NVIDIA GeForce RTX 3060",
    ],
  ])("the compute-device note ends in what was found: %s", async (_name, devices, hardware, before, after, card) => {
    const listed = deferred();
    desktop({ get_gpu_devices: listed.promise, get_hardware_info: hardware });
    await start();
    act(() => useAppPreferences.getState().openSettings("general"));
    await act(() => settle());
    expect(screen.getByText(before)).toBeTruthy();
    // The sidecar's list answers last: the note is still looking until it has.
    listed.resolve(devices);
    await act(() => settle(40));
    expect(screen.getByText(after)).toBeTruthy();
    expect(screen.queryByText(DETECTING)).toBeNull();
    // The Models tab names the same adapter, or none.
    fireEvent.click(screen.getByRole("tab", { name: "Models" }));
    await act(() => settle());
    expect(screen.getByRole("region", { name: "Recommendation" }).textContent).toContain(card);
  });

  it("replaces a stored model that is not installed by the first installed one, and registers both hot keys", async () => {
    const core = desktop();
    await start();
    expect(useAppPreferences.getState().readyModels.map((m) => m.id)).toEqual(["whisper-tiny"]);
    expect(useAppPreferences.getState().model.id).toBe("whisper-tiny");
    await act(() => settle(20));
    expect(core.callsOf("set_dictation_hotkey").at(-1)).toEqual({
      req: { hotkey: "Ctrl+Shift+V", modelId: "whisper-tiny", language: "auto" },
    });
    act(() => useAppPreferences.getState().setField("language", "French"));
    await act(() => settle());
    expect(core.callsOf("set_dictation_hotkey").at(-1)).toMatchObject({ req: { language: "fr" } });
    expect(core.callsOf("set_rewrite_hotkey").at(-1)).toEqual({
      req: { hotkey: "Ctrl+Shift+R", modelId: "whisper-tiny", language: "fr" },
    });
  });

  it.each([
    ["a settings file moved aside", ["The settings file could not be read and was moved to /c/app_config.json.x."]],
    ["two notices", ["First.", "Second."]],
    ["none", []],
  ])("shows the notices of the start once, as the warning toast: %s", async (_name, notices) => {
    const core = desktop({ take_startup_notices: notices });
    await start();
    expect(core.callsOf("take_startup_notices")).toHaveLength(1);
    if (notices.length === 0) expect(screen.queryByRole("alert")).toBeNull();
    else expect(screen.getByRole("alert").textContent).toBe(notices.join(" "));
  });

  it("emits the theme to every window at start and on each change", async () => {
    const core = desktop();
    await start();
    fireEvent.click(screen.getByRole("button", { name: "Toggle appearance" }));
    await act(() => settle());
    expect(core.emittedOf("app:theme")).toEqual([{ theme: "light" }, { theme: "dark" }]);
    expect(document.documentElement.getAttribute("data-appearance")).toBe("dark");
  });

  it.each([
    ["in the background, idle", true, false, ["release_models", "plugin:window|hide"]],
    ["in the background, recording", true, true, ["plugin:window|hide"]],
    [
      "not in the background",
      false,
      false,
      ["plugin:window|destroy", "plugin:window|destroy", "plugin:window|destroy"],
    ],
  ])("closing the main window %s", async (_name, background, recording, expected) => {
    const core = desktop();
    useUiPreferences.getState().set("runInBackground", background);
    useLiveTranscript.getState().setRecording(recording);
    await start();
    const before = core.calls.length;
    act(() => core.emit("window:close-requested", null));
    await act(() => settle(40));
    const after = core.calls.slice(before).map((c) => c.cmd);
    expect(after.filter((c) => expected.includes(c))).toEqual(expected);
    if (!background) {
      const destroyed = core.callsOf("plugin:window|destroy").map((a) => a.label);
      expect(destroyed).toEqual(["dict", "pip", "main"]);
    }
  });

  it("keeps the models when closed to the background while a stopped capture is still ending", async () => {
    const core = desktop();
    useUiPreferences.getState().set("runInBackground", true);
    await start();
    vi.spyOn(ipcAdapter(), "isCapturing").mockReturnValue(true);
    act(() => core.emit("window:close-requested", null));
    await act(() => settle(40));
    expect(core.commands()).not.toContain("release_models");
    expect(core.commands()).toContain("plugin:window|hide");
  });
});
