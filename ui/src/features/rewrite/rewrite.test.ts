import { createDesktopAdapter, type IpcAdapter } from "../../adapter";
import { useAppPreferences } from "../../stores/appPreferences";
import {
  coreEvent,
  fail,
  fakeCore,
  pinRuntime,
  settle,
  stopFakeCores,
  type FakeCore,
  type PinnedRuntime,
} from "../../testing/fakeCore";
import { createHandsFreeFlows, type HandsFreeFlows } from "../../shell/handsFreeFlows";
import { freshState } from "../../testing/screens";
import { REWRITE_MESSAGES, rewritePrompt } from "./api/rewriteFlow";

const NOW = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
const TAG = `live-${NOW}`;
const QWEN = { id: "qwen3-0.6b-q8", downloaded: true, isTranslation: false };
const TRANSLATOR = { id: "hy-mt1.5-1.8b", downloaded: true, isTranslation: true };

type Answer = { text: string } | { error: string } | "never";

/** A core with a selection, a microphone and a language model that gives `answer`. */
function rewriteCore(answer: Answer, commands: Record<string, unknown> = {}): FakeCore {
  const core: FakeCore = fakeCore({
    commands: {
      get_selected_text: "  Hello world ",
      get_audio_devices: [{ id: "0", name: "Mic", isInput: true, isDefault: true }],
      get_models_folder: "/models",
      load_model: "ok",
      start_live_transcription: null,
      stop_live_transcription: null,
      list_summary_models: [TRANSLATOR, QWEN],
      type_text: null,
      summarize: ({ req }: Record<string, unknown>) => {
        const { jobId } = req as { jobId: string };
        if (answer !== "never") {
          setTimeout(() => {
            if ("text" in answer) core.emit("summary:done", { jobId, text: answer.text });
            else core.emit("summary:error", { jobId, message: answer.error });
          }, 5);
        }
        return jobId;
      },
      ...commands,
    },
  });
  return core;
}

describe("the rewrite flow", () => {
  let runtime: PinnedRuntime;
  let adapter: IpcAdapter;
  let flows: HandsFreeFlows;

  beforeEach(() => {
    freshState();
    vi.useFakeTimers();
    runtime = pinRuntime();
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
    const done = flows.toggleRewrite();
    await settle(60);
    return done;
  };
  const say = async (core: FakeCore, ...texts: string[]) => {
    for (const text of texts) core.emit("live_segment", { text, start: 0, end: 1, speaker: null });
    await settle(60);
  };
  /** The second press; the session ends after the stop, and the model's answer comes within `wait` ms. */
  const finish = async (core: FakeCore, wait = 100) => {
    const done = flows.toggleRewrite();
    await settle(60);
    core.emit("live_session_ended", { wav_path: null, tag: TAG });
    await runtime.advance(wait);
    await done;
  };
  const states = (core: FakeCore) => core.emittedOf<{ state: string; message?: string }>("rewrite:state");

  it("rewrites the selection by the instruction as spoken and types the answer over it", async () => {
    useAppPreferences.setState({ summaryModel: "qwen3-4b-q4km" });
    const core = rewriteCore({ text: " Bonjour le monde \n" });
    await press();
    await say(core, "Thank you.", " translate to French ");
    await finish(core);
    expect(core.callsOf("summarize").map((a) => a.req)).toEqual([
      expect.objectContaining({
        text: "Hello world",
        prompt: rewritePrompt("Thank you. translate to French"),
        modelId: "qwen3-0.6b-q8",
      }),
    ]);
    expect(rewritePrompt("x")).toBe(
      'Rewrite the following text according to this instruction: "x". Preserve the original language unless the ' +
        "instruction says otherwise. Output ONLY the rewritten text — no preamble, no quotes.",
    );
    expect(core.callsOf("type_text")).toEqual([{ text: "Bonjour le monde" }]);
    expect(core.callsOf("stop_live_transcription")).toEqual([{}]);
    expect(states(core)).toEqual([{ state: "listening" }, { state: "working" }, { state: "idle" }]);
    expect(flows.active()).toBe(false);
  });

  // Each failure ends the attempt with its message and types nothing; the next press starts afresh.
  it.each<[string, Answer, Record<string, unknown>, string[], string, number]>([
    ["nothing selected", { text: "x" }, { get_selected_text: " \n" }, [], REWRITE_MESSAGES.noSelection, 100],
    [
      "an unreadable selection",
      { text: "x" },
      { get_selected_text: fail("Ctrl down failed") },
      [],
      REWRITE_MESSAGES.noSelection,
      100,
    ],
    [
      "a microphone that does not start",
      { text: "x" },
      { get_audio_devices: [] },
      [],
      REWRITE_MESSAGES.noMicrophone,
      100,
    ],
    ["no words", { text: "x" }, {}, [], REWRITE_MESSAGES.noInstruction, 100],
    [
      "only a translation model",
      { text: "x" },
      { list_summary_models: [TRANSLATOR] },
      ["shorter"],
      REWRITE_MESSAGES.noModel,
      100,
    ],
    [
      "no model list",
      { text: "x" },
      { list_summary_models: fail("no folder") },
      ["shorter"],
      REWRITE_MESSAGES.noModel,
      100,
    ],
    ["an answer of blanks", { text: " \n " }, {}, ["shorter"], REWRITE_MESSAGES.emptyAnswer, 100],
    ["a model that fails", { error: "load LLM: bad file" }, {}, ["shorter"], REWRITE_MESSAGES.failed, 100],
    ["no answer within 60 s", "never", {}, ["shorter"], REWRITE_MESSAGES.failed, 60_000],
  ])("%s", async (_name, answer, commands, words, message, wait) => {
    const core = rewriteCore(answer, commands);
    await press();
    if (states(core).at(-1)?.state === "listening") {
      await say(core, ...words);
      await finish(core, wait);
    }
    expect(states(core).at(-1)).toEqual({ state: "error", message });
    expect(core.commands()).not.toContain("type_text");
    if (message === REWRITE_MESSAGES.noSelection) expect(core.commands()).not.toContain("start_live_transcription");
    expect(flows.active()).toBe(false);

    // The flow is off: the next press reads the selection again.
    const reads = core.callsOf("get_selected_text").length;
    await press();
    expect(core.callsOf("get_selected_text").length).toBe(reads + 1);
  });

  it("ignores its hot key while dictation is on", async () => {
    const core = rewriteCore({ text: "x" });
    const dictating = flows.toggleDictation();
    await settle(60);
    await dictating;
    await press();
    expect(core.commands()).not.toContain("get_selected_text");
    expect(states(core)).toEqual([]);
  });
});
