import "fake-indexeddb/auto";
import { act, render } from "@testing-library/react";
import { createDesktopAdapter, type IpcAdapter } from "../../adapter";
import { getTranscript, listHistory, type TranscriptRecord } from "../../backend";
import { App } from "../../shell/App";
import { useAppPreferences } from "../../stores/appPreferences";
import { useUiPreferences } from "../../stores/uiPreferences";
import {
  coreEvent,
  deferred,
  fail,
  fakeCore,
  pinRuntime,
  settle,
  stopFakeCores,
  type FakeCore,
  type PinnedRuntime,
} from "../../testing/fakeCore";
import { breakHistory } from "../../testing/history";
import { freshState } from "../../testing/screens";
import { createHandsFreeFlows, type HandsFreeFlows } from "../../shell/handsFreeFlows";
import { applySpokenCommands, halves, isDeleteCommand, isDropped, normalise } from "./api/phrases";
import { dictationRecord, promptForApp } from "./api/record";

const NOW = Date.UTC(2026, 0, 2, 3, 4, 5, 678);

async function savedDictation(): Promise<TranscriptRecord> {
  const entries = await listHistory();
  expect(entries.map((e) => e.source)).toEqual(["dictation"]);
  return getTranscript(entries[0].id);
}
const TAG = `live-${NOW}`;
const MIC = { id: "0", name: "Mic", isInput: true, isDefault: true };

describe("a dictated phrase", () => {
  // The filter as the flow runs it over a dictation, in order: the phrases kept.
  function accepted(phrases: string[]): string[] {
    let last: string | null = null;
    const kept: string[] = [];
    for (const p of phrases) {
      const n = normalise(p.trim());
      if (isDropped(n, last)) continue;
      last = n;
      kept.push(p);
    }
    return kept;
  }

  it.each<[string, string[], string[]]>([
    ["invented phrases alone", ["Thank you.", " you ", "Thanks for watching!", "...", "The"], []],
    ["an invented phrase within more words", ["thank you for coming"], ["thank you for coming"]],
    ["a phrase heard twice in a row", ["Hello there.", "hello, there", "Hello there"], ["Hello there."]],
    ["the same phrase once more after another", ["Yes.", "No.", "Yes."], ["Yes.", "No.", "Yes."]],
    ["phrases in other scripts", ["你好世界", "你好世界。", "Привет"], ["你好世界", "Привет"]],
  ])("filter: %s", (_name, phrases, kept) => {
    expect(accepted(phrases)).toEqual(kept);
  });

  it.each<[string, string]>([
    ["send it now send it now", "send it now"],
    ["Send it now send IT now", "Send it now"],
    ["yes yes", "yes yes"],
    ["one two three one two", "one two three one two"],
    ["  a  b a b ", "a b"],
  ])("halves: %j becomes %j", (text, expected) => {
    expect(halves(text.trim())).toBe(expected);
  });

  it.each<[string, string]>([
    ["hello comma world period", "hello, world."],
    ["stop period next", "stop. Next"],
    ["first line new paragraph second line", "first line\n\nSecond line"],
    ["new line", ""],
    ["one New Line two", "one\ntwo"],
    ["Is it question mark yes exclamation point", "Is it? Yes!"],
    ["wait exclamation mark. ok full stop", "wait! Ok."],
    ["items colon apples semicolon pears", "items: apples; pears"],
    ["he said open quote hi close quotes", 'he said " hi "'],
    ["well comma, fine", "well, fine"],
    ["a hyphen b", "a - b"],
    ["periodic commas stay", "periodic commas stay"],
    ["ünter comma straße period", "ünter, straße."],
  ])("spoken commands: %j becomes %j", (text, expected) => {
    expect(applySpokenCommands(text)).toBe(expected);
  });

  it("knows a delete command only as the whole phrase", () => {
    const yes = ["delete that", "Scratch that.", "DELETE THAT!", "scratch that?"];
    const no = ["delete that please", "please delete that", "scratch", "delete this"];
    expect(yes.map(isDeleteCommand)).toEqual(yes.map(() => true));
    expect(no.map(isDeleteCommand)).toEqual(no.map(() => false));
  });
});

describe("the prompt for the program dictated into", () => {
  const prompts = [
    { app: "  ", prompt: "never: a blank name matches nothing" },
    { app: "Thunderbird", prompt: "  Write a polite e-mail.  " },
    { app: "code", prompt: "" },
    { app: "firefox-esr", prompt: "Casual." },
  ];
  it.each<[string, string | null]>([
    ["thunderbird", "Write a polite e-mail."],
    [" THUNDERBIRD-bin ", "Write a polite e-mail."],
    ["code", null],
    ["firefox", "Casual."],
    ["gedit", null],
    ["", null],
  ])("%j takes %j", (app, prompt) => {
    expect(promptForApp(app, prompts)).toBe(prompt);
  });
});

describe("the dictation record", () => {
  it("carries the phrases, the audio and the model, with a local title", () => {
    const record = dictationRecord({
      at: NOW,
      phrases: ["one", "two"],
      language: "Auto Detect",
      asrModel: "whisper-tiny",
      mediaPath: "/rec/Dictation.wav",
    });
    expect(record).toEqual<TranscriptRecord>({
      id: `dictation-${NOW}`,
      source: "dictation",
      title: expect.stringMatching(/^Dictation — 1\/2\/2026, 3:04:05\sAM$/u) as string,
      createdAt: "2026-01-02T03:04:05.678Z",
      durationSecs: 0,
      language: null,
      asrModel: "whisper-tiny",
      translated: false,
      targetLanguage: null,
      summarized: false,
      summary: null,
      mediaPath: "/rec/Dictation.wav",
      diarized: false,
      speakerCount: null,
      favorite: false,
      segments: [
        { id: `seg-${NOW}-0`, start: 0, end: 0, text: "one", translation: null, speaker: null },
        { id: `seg-${NOW}-1`, start: 0, end: 0, text: "two", translation: null, speaker: null },
      ],
    });
    expect(dictationRecord({ at: NOW, phrases: [], language: "German", asrModel: "", mediaPath: null }).language).toBe(
      "German",
    );
  });
});

/** A core whose microphone captures start and stop, with a typing target and language models. */
function dictationCore(commands: Record<string, unknown> = {}): FakeCore {
  return fakeCore({
    commands: {
      get_audio_devices: [MIC],
      get_models_folder: "/models",
      load_model: "ok",
      start_live_transcription: null,
      stop_live_transcription: null,
      get_default_recording_path: "/rec",
      move_file: null,
      get_foreground_app: "gedit",
      type_text: null,
      delete_chars: null,
      list_summary_models: [],
      ...commands,
    },
  });
}

describe("the dictation flow", () => {
  let runtime: PinnedRuntime;
  let core: FakeCore;
  let adapter: IpcAdapter;
  let flows: HandsFreeFlows;

  beforeEach(() => {
    freshState();
    // The history database works on real macrotasks.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    runtime = pinRuntime();
    useAppPreferences.setState({ language: "English" });
    adapter = createDesktopAdapter();
    flows = createHandsFreeFlows(() => adapter);
  });
  afterEach(() => {
    stopFakeCores();
    coreEvent("live_session_ended", { wav_path: null, tag: null });
    runtime.restore();
    vi.useRealTimers();
  });

  const press = async () => {
    const done = flows.toggleDictation();
    await settle(60);
    return done;
  };
  const say = async (...texts: string[]) => {
    for (const text of texts) core.emit("live_segment", { text, start: 0, end: 1, speaker: null });
    await settle(60);
  };
  /** The second press: the core hears the last words after it replied to the stop, then ends the session. */
  const stopWith = async (lastWords: string[], wav: string | null = "/tmp/live_full.wav") => {
    const stopped = flows.toggleDictation();
    await settle(60);
    await say(...lastWords);
    core.emit("live_session_ended", { wav_path: wav, tag: TAG });
    await settle(60);
    await runtime.advance(10);
    await stopped;
  };
  const states = () => core.emittedOf<{ state: string }>("dictation:state").map((p) => p.state);

  it("types the accepted phrases at the end, the last words heard after the stop included, and saves them", async () => {
    core = dictationCore();
    await press();
    expect(states()).toEqual(["listening"]);
    expect(core.callsOf("start_live_transcription")[0]).toMatchObject({
      lang: "en",
      passWindowSec: 1.5,
      updateIntervalMs: 1200,
      liveTranscribe: true,
    });
    await say("Thank you.", "hello comma world period", "Hello comma, world period.", "send it now send it now");
    await say("scratch that");
    await say("new line", "Stop period next");
    expect(core.callsOf("type_text")).toEqual([]);
    await stopWith(["last words"]);

    expect(core.callsOf("type_text")).toEqual([{ text: "hello, world. Stop. Next last words" }]);
    expect(states()).toEqual(["listening", "transcribing", "idle"]);
    expect(core.callsOf("move_file")).toEqual([
      { src: "/tmp/live_full.wav", dst: "/rec/Dictation_2026-01-02T03-04-05.wav" },
    ]);
    const saved = await savedDictation();
    expect(saved.segments.map((s) => s.text)).toEqual(["hello, world.", "Stop. Next", "last words"]);
    expect(saved).toMatchObject({ mediaPath: "/rec/Dictation_2026-01-02T03-04-05.wav", language: "English" });
  });

  it.each<[string, boolean]>([
    ["keeping the audio", true],
    ["without keeping the audio", false],
  ])("waits for last words that come minutes after the stop, %s", async (_name, keep) => {
    useUiPreferences.setState({ saveDictationHistory: keep });
    core = dictationCore();
    await press();
    const stopped = flows.toggleDictation();
    await settle(60);
    // A loaded machine: the core recognises the last chunk long after the stop, within its own bound.
    await runtime.advance(300_000);
    expect(states()).toEqual(["listening", "transcribing"]);
    await say("last words");
    core.emit("live_session_ended", { wav_path: keep ? "/tmp/live_full.wav" : null, tag: TAG });
    await settle(60);
    await runtime.advance(10);
    await stopped;
    expect(core.callsOf("type_text")).toEqual([{ text: "last words" }]);
    expect(states()).toEqual(["listening", "transcribing", "idle"]);
  });

  it("types each phrase as it comes, deletes the last chunk by code points, and never cleans up", async () => {
    useUiPreferences.setState({ dictationStream: true, dictationClean: true, saveDictationHistory: false });
    const firstTyping = deferred();
    let typing = 0;
    core = dictationCore({
      type_text: () => (typing++ === 0 ? firstTyping.promise : null),
      list_summary_models: [{ id: "qwen3-0.6b-q8", downloaded: true, isTranslation: false }],
    });
    await press();
    await say("one", "two 😀", "scratch that", "Scratch that.", "two 😀");
    // Typing and deleting wait for each other, in arrival order.
    expect(core.commands().filter((c) => c === "type_text" || c === "delete_chars")).toEqual(["type_text"]);
    firstTyping.resolve(null);
    await settle(60);
    await stopWith(["three"]);

    const keys = core.calls.filter((c) => c.cmd === "type_text" || c.cmd === "delete_chars");
    expect(keys.map((c) => [c.cmd, c.args])).toEqual([
      ["type_text", { text: "one" }],
      ["type_text", { text: " two 😀" }],
      ["delete_chars", { count: 6 }],
      ["type_text", { text: " two 😀" }],
      ["type_text", { text: " three" }],
    ]);
    expect(core.commands()).not.toContain("summarize");
    expect(core.callsOf("stop_live_transcription")).toEqual([{}]);
    expect(core.commands()).not.toContain("move_file");
  });

  it("cleans the text with the first usable model and the prompt of the program in front", async () => {
    useUiPreferences.setState({
      dictationClean: true,
      appPrompts: [{ app: "Thunder", prompt: " Polite e-mail. " }],
    });
    useAppPreferences.setState({ summaryModel: "qwen3-4b-q4km" });
    core = dictationCore({
      get_foreground_app: "thunderbird",
      list_summary_models: [
        { id: "hy-mt1.5-1.8b", downloaded: true, isTranslation: true },
        { id: "qwen3-4b-q4km", downloaded: false, isTranslation: false },
        { id: "phi-4-mini-q4km", downloaded: true, isTranslation: false },
      ],
      summarize: ({ req }: Record<string, unknown>) => {
        const { jobId } = req as { jobId: string };
        setTimeout(() => core.emit("summary:done", { jobId, text: " Dear team, hello. " }), 5);
        return jobId;
      },
    });
    await press();
    await say("um hello team");
    await stopWith([]);
    expect(core.callsOf("summarize").map((a) => a.req)).toEqual([
      expect.objectContaining({ text: "um hello team", prompt: "Polite e-mail.", modelId: "phi-4-mini-q4km" }),
    ]);
    expect(core.callsOf("type_text")).toEqual([{ text: "Dear team, hello." }]);
  });

  it("goes back to idle when the microphone does not start, and starts on the next press", async () => {
    core = dictationCore({ start_live_transcription: fail({ code: "no_device", message: "No audio device" }) });
    await press();
    expect(states()).toEqual(["listening", "idle"]);
    expect(flows.active()).toBe(false);
    core.answer("start_live_transcription", null);
    await press();
    expect(states()).toEqual(["listening", "idle", "listening"]);
    expect(core.callsOf("start_live_transcription").length).toBe(2);
  });

  it("still types and saves the phrases when the stop fails, without audio", async () => {
    core = dictationCore({ stop_live_transcription: fail("the core did not answer") });
    await press();
    await say("kept words");
    await stopWith([]);
    expect(states()).toEqual(["listening", "transcribing", "idle"]);
    expect(core.callsOf("type_text")).toEqual([{ text: "kept words" }]);
    expect(await savedDictation()).toMatchObject({ mediaPath: null, segments: [{ text: "kept words" }] });
  });

  it("types and saves a dictation the core ended on its own with its audio at the next press", async () => {
    core = dictationCore({ stop_live_transcription: fail({ code: "not_active", message: "not running" }) });
    await press();
    await say("kept words");
    // The microphone was lost: the core ends the session and keeps what it heard.
    core.emit("live_error", { message: "Audio capture stopped: Connection terminated" });
    core.emit("live_session_ended", { wav_path: "/tmp/live_full.wav", tag: TAG });
    await settle(60);
    const stopped = flows.toggleDictation();
    await settle(60);
    await runtime.advance(10);
    await stopped;
    expect(states()).toEqual(["listening", "transcribing", "idle"]);
    expect(core.callsOf("type_text")).toEqual([{ text: "kept words" }]);
    expect(await savedDictation()).toMatchObject({
      mediaPath: "/rec/Dictation_2026-01-02T03-04-05.wav",
      segments: [{ text: "kept words" }],
    });
  });

  it("keeps a dictation's text beside its audio and says so when History cannot take it", async () => {
    core = dictationCore();
    breakHistory("Internal error opening backing store for indexedDB.open.");
    await press();
    await say("kept words");
    await stopWith(["last words"]);
    expect(core.callsOf("type_text")).toEqual([{ text: "kept words last words" }]);
    expect(core.files.get("/rec/Dictation_2026-01-02T03-04-05_en.txt")).toBe("kept words\nlast words\n");
    expect(core.emittedOf("system:warning")).toEqual([
      {
        message:
          "The transcript could not be saved to History: Internal error opening backing store for indexedDB.open. " +
          "Its text is kept in /rec/Dictation_2026-01-02T03-04-05_en.txt",
      },
    ]);
    expect(states()).toEqual(["listening", "transcribing", "idle"]);
  });

  it("drops presses while a toggle is handled, and keeps dictation and rewrite apart", async () => {
    const starting = deferred();
    core = dictationCore({ start_live_transcription: () => starting.promise, get_selected_text: "text" });
    const first = flows.toggleDictation();
    await settle(60);
    await flows.toggleDictation();
    await flows.toggleRewrite();
    starting.resolve(null);
    await first;
    expect(core.callsOf("start_live_transcription").length).toBe(1);
    expect(flows.active()).toBe(true);
    // A rewrite press while dictation listens does nothing.
    await flows.toggleRewrite();
    expect(core.commands()).not.toContain("get_selected_text");
    await stopWith([]);
    expect(flows.active()).toBe(false);
    expect(states()).toEqual(["listening", "transcribing", "idle"]);
  });
});

describe("the main shell with the hands-free flows", () => {
  beforeEach(freshState);
  afterEach(() => {
    stopFakeCores();
    coreEvent("live_session_ended", { wav_path: null, tag: null });
  });

  it("does not release the models when closed to the background while dictation listens", async () => {
    const core = dictationCore({
      get_gpu_devices: [],
      download_file: null,
      set_dictation_hotkey: null,
      set_rewrite_hotkey: null,
      release_models: true,
      "plugin:event|listen": 1,
      "plugin:event|unlisten": null,
      "plugin:window|hide": null,
    });
    render(<App role="main" />);
    await act(() => settle(40));
    act(() => core.emit("dictation:toggle", null));
    await act(() => settle(60));
    expect(core.commands()).toContain("start_live_transcription");
    act(() => core.emit("window:close-requested", null));
    await act(() => settle(40));
    expect(core.commands()).toContain("plugin:window|hide");
    expect(core.commands()).not.toContain("release_models");
  });
});
