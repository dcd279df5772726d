import { DEFAULT_MODEL } from "../catalogs/speechModels";
import { accentProperties } from "./accent";
import { APP_PREFERENCE_DEFAULTS, APP_PREFERENCES_KEY, createAppPreferences } from "./appPreferences";
import type { StorageSource } from "./persist";
import {
  beamSize,
  createUiPreferences,
  maxBufferSeconds,
  maxSpeakersCount,
  UI_PREFERENCE_DEFAULTS,
  UI_PREFERENCES_KEY,
  updateIntervalMs,
  vadModelToSend,
} from "./uiPreferences";

/** A local storage held in a map; `failWrites` makes every write throw as a full storage does. */
function memoryStorage(initial: Record<string, string> = {}, { failWrites = false, failReads = false } = {}) {
  const items = new Map(Object.entries(initial));
  const storage = {
    getItem: (k: string) => {
      if (failReads) throw new Error("SecurityError");
      return items.get(k) ?? null;
    },
    setItem: (k: string, v: string) => {
      if (failWrites) throw new Error("QuotaExceededError");
      items.set(k, v);
    },
    removeItem: (k: string) => void items.delete(k),
    clear: () => items.clear(),
    key: (i: number) => [...items.keys()][i] ?? null,
    get length() {
      return items.size;
    },
  } as Storage;
  return { source: (() => storage) as StorageSource, items };
}

function storedRecord(items: Map<string, string>, key: string): Record<string, unknown> {
  return JSON.parse(items.get(key) ?? "null") as Record<string, unknown>;
}

const storedAppFields = (s: object) =>
  Object.fromEntries(Object.keys(APP_PREFERENCE_DEFAULTS).map((k) => [k, (s as Record<string, unknown>)[k]]));
const storedUiFields = (s: object) =>
  Object.fromEntries(Object.keys(UI_PREFERENCE_DEFAULTS).map((k) => [k, (s as Record<string, unknown>)[k]]));

describe("preference stores: loading", () => {
  it("a first start gives exactly the defaults, on the live screen", () => {
    const { source } = memoryStorage();
    const app = createAppPreferences({ storage: source }).getState();
    const ui = createUiPreferences({ storage: source }).getState();
    expect(storedAppFields(app)).toEqual(APP_PREFERENCE_DEFAULTS);
    expect(app.model).toEqual({
      id: "whisper-base",
      name: "Whisper Base",
      size: "142 MB",
      langNote: "99 languages",
      backend: "whisper",
    });
    expect(app).toMatchObject({
      screen: "live",
      readyModels: [],
      gpuDevices: [],
      pip: false,
      pendingFile: null,
      settingsTab: "general",
    });
    expect(storedUiFields(ui)).toEqual(UI_PREFERENCE_DEFAULTS);
    expect(ui.detectedGpu).toBe("");
  });

  it.each([
    ["text that is not JSON", "{theme: dark"],
    ["a JSON list", '["dark"]'],
    ["a JSON text", '"dark"'],
    ["JSON null", "null"],
  ])("unreadable stored text (%s) gives the defaults", (_, text) => {
    const { source } = memoryStorage({ [APP_PREFERENCES_KEY]: text });
    expect(storedAppFields(createAppPreferences({ storage: source }).getState())).toEqual(APP_PREFERENCE_DEFAULTS);
  });

  it("a storage that cannot be read, or none at all, gives the defaults", () => {
    const { source } = memoryStorage({}, { failReads: true });
    expect(storedAppFields(createAppPreferences({ storage: source }).getState())).toEqual(APP_PREFERENCE_DEFAULTS);
    expect(storedUiFields(createUiPreferences({ storage: () => null }).getState())).toEqual(UI_PREFERENCE_DEFAULTS);
  });

  it("each damaged field falls back to its own default and the sound ones are kept", () => {
    const { source } = memoryStorage({
      [APP_PREFERENCES_KEY]: JSON.stringify({
        theme: null,
        translate: false,
        diarize: "yes",
        timestamps: false,
        model: { id: "whisper-tiny", name: "Whisper Tiny" },
        language: "German",
        target: 7,
        recentLangs: "German",
        sidebarCollapsed: true,
        screen: "history",
      }),
      [UI_PREFERENCES_KEY]: JSON.stringify({
        appLanguage: "Japanese",
        passWindowSec: "fast",
        updateIntervalSec: 3,
        appPrompts: [{ app: "code", prompt: 1 }],
        voiceProfiles: false,
        detectedGpu: "Stored GPU",
      }),
    });
    const app = createAppPreferences({ storage: source }).getState();
    expect(app).toMatchObject({
      theme: "light",
      translate: false,
      diarize: false,
      timestamps: false,
      model: DEFAULT_MODEL,
      language: "German",
      target: "English",
      recentLangs: [],
      sidebarCollapsed: true,
      screen: "live",
    });
    const ui = createUiPreferences({ storage: source }).getState();
    expect(ui).toMatchObject({
      appLanguage: "Japanese",
      passWindowSec: 2.5,
      updateIntervalSec: 3,
      appPrompts: [],
      voiceProfiles: false,
      detectedGpu: "",
    });
  });

  it("a theme other than light or dark gives light", () => {
    const { source } = memoryStorage({ [APP_PREFERENCES_KEY]: '{"theme":"blue"}' });
    expect(createAppPreferences({ storage: source }).getState().theme).toBe("light");
  });
});

describe("preference stores: writing", () => {
  it("preferences survive a restart, and the app record holds exactly its 14 stored fields", () => {
    const { source, items } = memoryStorage();
    const app = createAppPreferences({ storage: source, root: () => null }).getState();
    app.setTheme("dark");
    app.setModel({ ...DEFAULT_MODEL, id: "whisper-small", name: "Whisper Small" });
    app.setScreen("history");
    app.setPip(true);
    expect(Object.keys(storedRecord(items, APP_PREFERENCES_KEY)).sort()).toEqual(
      Object.keys(APP_PREFERENCE_DEFAULTS).sort(),
    );
    const again = createAppPreferences({ storage: source }).getState();
    expect(again).toMatchObject({ theme: "dark", screen: "live", pip: false });
    expect(again.model.id).toBe("whisper-small");
  });

  it("the settings record never holds detectedGpu, though its change is written", () => {
    const { source, items } = memoryStorage();
    const ui = createUiPreferences({ storage: source });
    ui.getState().setBool("vadEnabled", true);
    ui.getState().set("detectedGpu", "Radeon 780M");
    const stored = storedRecord(items, UI_PREFERENCES_KEY);
    expect(stored).not.toHaveProperty("detectedGpu");
    expect(Object.keys(stored).sort()).toEqual(Object.keys(UI_PREFERENCE_DEFAULTS).sort());
    const again = createUiPreferences({ storage: source }).getState();
    expect(again.detectedGpu).toBe("");
    expect(again.vadEnabled).toBe(true);
  });

  it("a failed write is ignored and the new value stays in force", () => {
    const { source, items } = memoryStorage({}, { failWrites: true });
    const ui = createUiPreferences({ storage: source });
    ui.getState().setNumber("passWindowSec", 4);
    ui.getState().setAppPrompts([{ app: "slack", prompt: "casual" }]);
    expect(ui.getState()).toMatchObject({ passWindowSec: 4, appPrompts: [{ app: "slack", prompt: "casual" }] });
    expect(items.size).toBe(0);
  });

  it("the theme operations set the document's appearance", () => {
    const root = document.createElement("div");
    const app = createAppPreferences({ storage: memoryStorage().source, root: () => root });
    app.getState().toggleTheme();
    expect(root.getAttribute("data-appearance")).toBe("dark");
    app.getState().toggleTheme();
    expect([app.getState().theme, root.getAttribute("data-appearance")]).toEqual(["light", "light"]);
  });

  it("recent languages keep the last three choices, newest first; Auto Detect leaves them", () => {
    const app = createAppPreferences({ storage: memoryStorage().source });
    for (const [field, name] of [
      ["language", "French"],
      ["target", "German"],
      ["language", "French"],
      ["target", "Spanish"],
      ["language", "Italian"],
    ] as const)
      app.getState().setField(field, name);
    expect(app.getState().recentLangs).toEqual(["Italian", "Spanish", "French"]);
    app.getState().setField("language", "Auto Detect");
    expect(app.getState()).toMatchObject({ language: "Auto Detect", recentLangs: ["Italian", "Spanish", "French"] });
    app.getState().setField("provider", "MyMemory");
    expect(app.getState().recentLangs).toEqual(["Italian", "Spanish", "French"]);
  });
});

describe("values sent to the core", () => {
  it.each([
    [beamSize, "10", 10],
    [beamSize, "x", 5],
    [beamSize, "", 5],
    [maxBufferSeconds, "16s", 16],
    [maxBufferSeconds, "s8", 8],
    [maxSpeakersCount, "6+", 6],
    [maxSpeakersCount, "Auto", 0],
    [maxSpeakersCount, "", 0],
    [maxSpeakersCount, "many", 0],
    [maxSpeakersCount, "3", 3],
  ] as const)("%o of %j is %d", (fn, text, expected) => {
    expect(fn(text)).toBe(expected);
  });

  it("the voice-activity model goes only when enabled and set; the interval in whole milliseconds", () => {
    expect(vadModelToSend({ vadEnabled: true, vadModelPath: "  /m/vad.bin " })).toBe("/m/vad.bin");
    expect(vadModelToSend({ vadEnabled: true, vadModelPath: "  " })).toBeUndefined();
    expect(vadModelToSend({ vadEnabled: false, vadModelPath: "/m/vad.bin" })).toBeUndefined();
    expect(updateIntervalMs(1.2345)).toBe(1235);
  });

  it("an accent colour gives the six style properties; default gives none", () => {
    expect(accentProperties("default")).toBeNull();
    expect(accentProperties("")).toBeNull();
    expect(accentProperties("#0a84ff")).toEqual({
      "--accent": "#0a84ff",
      "--accent-hover": "color-mix(in srgb, #0a84ff 88%, white)",
      "--accent-press": "color-mix(in srgb, #0a84ff 88%, black)",
      "--accent-text": "color-mix(in srgb, #0a84ff 68%, var(--text-1) 32%)",
      "--waveform": "#0a84ff",
      "--focus-ring": "color-mix(in srgb, #0a84ff 45%, transparent)",
    });
  });
});
