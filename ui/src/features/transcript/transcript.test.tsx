import "fake-indexeddb/auto";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { getTranscript, saveTranscript } from "../../backend";
import { deferred, fail, fakeCore, pinRuntime, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { useUiPreferences } from "../../stores/uiPreferences";
import { until } from "../../testing/waits";
import { freshState, record } from "../../testing/screens";
import { clockTime } from "../../components/time";
import { followSegment, secondsAt } from "./api/transcript";
import { TranscriptView } from "./components/TranscriptView";

let core: FakeCore;
beforeEach(() => {
  freshState();
  core = fakeCore({
    commands: {
      translate_text: (a: { req: { text: string } }) => `[${a.req.text}]`,
      save_text_file: true,
    },
  });
});
afterEach(stopFakeCores);

const seg = (id: string, start: number, text: string, extra = {}) => ({
  id,
  start,
  end: start + 1,
  text,
  translation: null,
  speaker: null,
  ...extra,
});

async function open(id: string) {
  useAppPreferences.getState().setActiveTranscriptId(id);
  render(<TranscriptView />);
  await until(() => expect(screen.queryByText("Loading transcript…")).toBeNull());
}

describe("transcript view", () => {
  it("without a transcript offers nothing to act on", () => {
    render(<TranscriptView />);
    expect(screen.getByText("Transcript has no segments.")).toBeTruthy();
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Summarize…" }).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: /Download transcript/ }).disabled).toBe(true);
    expect(screen.queryByRole("button", { name: /^Translate/ })).toBeNull();
    expect(screen.getByText("00:01")).toBeTruthy();
  });

  it("shows a missing record's failure", async () => {
    await open("gone");
    expect(screen.getByText("Could not load transcript: Transcript not found")).toBeTruthy();
  });

  it("saves an edited segment and a renamed speaker, and a cleared name falls back to the default", async () => {
    await saveTranscript(
      record({
        id: "t",
        diarized: true,
        segments: [seg("a", 0, "<i>hello</i>", { speaker: 1 }), seg("b", 2, "world", { speaker: 2 })],
      }),
    );
    await open("t");
    expect(screen.getByRole("textbox", { name: "Segment 1 text" }).textContent).toBe("<i>hello</i>");
    expect(useAppPreferences.getState().diarize).toBe(true);
    const text = screen.getByRole("textbox", { name: "Segment 2 text" });
    text.textContent = "earth";
    fireEvent.blur(text);
    const name = screen.getByRole("textbox", { name: "Speaker 1 name" });
    name.textContent = "  Ada  ";
    fireEvent.blur(name);
    await until(async () => {
      const saved = await getTranscript("t");
      expect(saved.segments[1].text).toBe("earth");
      expect(saved.speakerNames).toEqual({ 1: "Ada" });
    });
    const renamed = screen.getByRole("textbox", { name: "Speaker 1 name" });
    expect(renamed.textContent).toBe("Ada");
    renamed.textContent = " ";
    fireEvent.blur(renamed);
    await until(async () => expect((await getTranscript("t")).speakerNames).toEqual({}));
    expect(screen.getByRole("textbox", { name: "Speaker 1 name" }).textContent).toBe("Speaker 1");
  });

  it("translates only what has no translation yet, counting skipped segments, and saves the target", async () => {
    await saveTranscript(
      record({
        id: "t",
        language: "Auto Detect",
        segments: [seg("a", 0, "hola"), seg("b", 1, "  "), seg("c", 2, "adios", { translation: "bye" })],
      }),
    );
    useAppPreferences.getState().setField("target", "French");
    await open("t");
    fireEvent.click(screen.getByRole("button", { name: "Translate" }));
    expect(screen.getByText("English")).toBeTruthy(); // the script guess for Latin letters
    fireEvent.click(screen.getAllByRole("button", { name: "Translate" }).at(-1)!);
    // The record is saved once every segment has had its turn.
    const saved = await until(async () => {
      const stored = await getTranscript("t");
      expect(stored).toMatchObject({ translated: true, targetLanguage: "French" });
      return stored;
    });
    expect(core.callsOf("translate_text")).toEqual([
      { req: { text: "hola", from: "auto", to: "fr", provider: "Google Translate" } },
    ]);
    expect(saved.segments.map((s) => s.translation)).toEqual(["[hola]", null, "bye"]);
    await until(() =>
      expect(screen.getByRole("textbox", { name: "Segment 1 translation" }).textContent).toBe("[hola]"),
    );
  });

  it("downloads in the chosen format under a safe file name", async () => {
    await saveTranscript(record({ id: "t", title: 'a/b:c"d', segments: [seg("a", 0, "one"), seg("b", 1, "two")] }));
    useUiPreferences.getState().set("exportFormat", "SRT");
    await open("t");
    fireEvent.click(screen.getByRole("button", { name: /Download transcript/ }));
    await until(() =>
      expect(core.callsOf("save_text_file")).toEqual([
        {
          req: {
            defaultName: "a_b_c_d.srt",
            content: "1\n00:00:00,000 --> 00:00:01,000\none\n\n2\n00:00:01,000 --> 00:00:02,000\ntwo\n",
          },
        },
      ]),
    );
  });

  it("writes times past an hour as the History does", async () => {
    await saveTranscript(
      record({ id: "t", durationSecs: 3800, segments: [seg("a", 0, "one"), seg("b", 3725.9, "two")] }),
    );
    await open("t");
    expect([...document.querySelectorAll(".tv-time")].map((e) => e.textContent)).toEqual(["00:00", "1:02:05"]);
    expect([...document.querySelectorAll(".tv-clock")].map((e) => e.textContent)).toEqual(["00:00", "1:03:20"]);
  });

  it("moves the current segment with the previous and next buttons, never past either end", async () => {
    await saveTranscript(record({ id: "t", durationSecs: 10, segments: [seg("a", 0, "one"), seg("b", 5, "two")] }));
    await open("t");
    const current = () => document.querySelector(".tv-row.current")?.getAttribute("data-index");
    expect(current()).toBe("0");
    fireEvent.click(screen.getByRole("button", { name: "Next segment" }));
    expect(current()).toBe("1");
    fireEvent.click(screen.getByRole("button", { name: "Next segment" }));
    expect(current()).toBe("1");
    expect(screen.getByRole("slider", { name: "Position" }).getAttribute("aria-valuenow")).toBe("50");
    fireEvent.click(screen.getByRole("button", { name: "Previous segment" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous segment" }));
    expect(current()).toBe("0");
  });
});

describe("current segment", () => {
  const current = () => document.querySelector(".tv-row.current")?.getAttribute("data-index");
  const clock = () => document.querySelector(".tv-clock")?.textContent;
  // Plain selectors: the sweep below presses Next hundreds of times, and role queries would dominate its run time.
  const press = (selector: string) => fireEvent.click(document.querySelector(selector)!);
  const click = (i: number) => press(`.tv-row[data-index="${i}"]`);
  const next = () => press('[aria-label="Next segment"]');
  const previous = () => press('[aria-label="Previous segment"]');

  async function openStarts(durationSecs: number, starts: number[]) {
    await saveTranscript(
      record({ id: "t", durationSecs, segments: starts.map((s, i) => seg(`s${i}`, s, `line ${i}`)) }),
    );
    await open("t");
  }

  // Each step: an action, then the highlighted row and the elapsed time it must show.
  type Step = [action: number | "next" | "previous" | null, row: string, time: string];
  it.each<{ name: string; durationSecs: number; starts: number[]; steps: Step[] }>([
    {
      name: "a start that start ÷ D × D rounds below (15 of 22 s)",
      durationSecs: 22,
      starts: [0, 10, 15, 18],
      steps: [
        [null, "0", "00:00"],
        [2, "2", "00:15"],
        [1, "1", "00:10"],
        ["next", "2", "00:15"],
        ["next", "3", "00:18"],
        ["previous", "2", "00:15"],
        ["previous", "1", "00:10"],
      ],
    },
    {
      name: "a dictation, where every segment starts at 0",
      durationSecs: 6,
      starts: [0, 0, 0, 0],
      steps: [
        [null, "0", "00:00"],
        [2, "2", "00:00"],
        ["next", "3", "00:00"],
        ["next", "3", "00:00"],
        ["previous", "2", "00:00"],
        ["previous", "1", "00:00"],
        ["previous", "0", "00:00"],
        ["previous", "0", "00:00"],
        [1, "1", "00:00"],
      ],
    },
    {
      name: "rows that share a start time",
      durationSecs: 10,
      starts: [0, 4, 4, 4, 8],
      steps: [
        ["next", "1", "00:04"],
        ["next", "2", "00:04"],
        ["next", "3", "00:04"],
        ["next", "4", "00:08"],
        ["previous", "3", "00:04"],
        ["previous", "2", "00:04"],
        ["previous", "1", "00:04"],
        ["previous", "0", "00:00"],
        [3, "3", "00:04"],
      ],
    },
    {
      name: "starts past an absent duration, where the position stops at the end",
      durationSecs: 0,
      starts: [0, 5, 10],
      steps: [
        [2, "2", "00:01"],
        ["previous", "1", "00:01"],
        [0, "0", "00:00"],
      ],
    },
  ])("the chosen row is the highlighted one: $name", async ({ durationSecs, starts, steps }) => {
    await openStarts(durationSecs, starts);
    for (const [action, row, time] of steps) {
      if (action === "next") next();
      else if (action === "previous") previous();
      else if (action !== null) click(action);
      expect([current(), clock()]).toEqual([row, time]);
    }
  });

  // One test per duration: each opens a view and walks every row, which is slow in a busy test environment.
  it.each(Array.from({ length: 17 }, (_, i) => 16 + i))(
    "highlights each row that Next lands on, with its start as the time, over %i s",
    async (duration) => {
      const missed: string[] = [];
      const starts = Array.from({ length: duration }, (_, s) => s);
      await openStarts(duration, starts);
      for (let i = 1; i < starts.length; i++) {
        next();
        const seen = `${current()} ${clock()}`;
        if (seen !== `${i} ${clockTime(starts[i])}`) missed.push(`row ${i} of ${duration} s showed ${seen}`);
      }
      expect(missed).toEqual([]);
    },
  );

  it("a position set from a start time follows to that start's row and second, over many durations", () => {
    const missed: string[] = [];
    for (let duration = 1; duration <= 400; duration++)
      for (let start = 0; start < duration; start += 0.25) {
        const segments = [seg("before", start - 1, ""), seg("at", start, ""), seg("after", start + 0.25, "")];
        const seconds = secondsAt(start / duration, duration);
        if (followSegment(segments, seconds, 0) !== 1 || Math.floor(seconds) !== Math.floor(start))
          missed.push(`${start} of ${duration} s`);
      }
    expect(missed).toEqual([]);
  });

  describe("while playing without audio", () => {
    // Only the playback clock is faked; the history database keeps its own timers.
    afterEach(() => vi.useRealTimers());
    const play = async (seconds: number) => {
      vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
      fireEvent.click(screen.getByRole("button", { name: "Play" }));
      await act(() => vi.advanceTimersByTimeAsync(seconds * 1000));
    };

    it.each([
      { name: "moves on when the time reaches the next start", starts: [0, 10, 15, 18], from: 1, seconds: 5, row: "2" },
      { name: "stays before the next start", starts: [0, 10, 15, 18], from: 1, seconds: 4, row: "1" },
      { name: "keeps the chosen row among rows with its start", starts: [0, 0, 0, 0], from: 1, seconds: 3, row: "1" },
      { name: "leaves rows sharing a start for a later one", starts: [0, 4, 4, 9], from: 1, seconds: 5, row: "3" },
    ])("the highlight $name", async ({ starts, from, seconds, row }) => {
      await openStarts(22, starts);
      click(from);
      const startedAt = starts[from];
      await play(seconds);
      expect([current(), clock()]).toEqual([row, clockTime(startedAt + seconds)]);
    });
  });
});

describe("summaries", () => {
  const MESSAGE = "Summary model 'qwen3-1.7b-q4km' is not downloaded. Download it in Settings → AI.";
  const tab = (name: "Transcript" | "Summary") =>
    fireEvent.click(within(screen.getByRole("group", { name: "View" })).getByRole("button", { name }));
  const summarizeButton = () => screen.getByRole<HTMLButtonElement>("button", { name: "Summarize…" });
  const generate = () => screen.queryByRole<HTMLButtonElement>("button", { name: /Generate Summary|Generating…/ });
  const note = () => document.querySelector(".tv-summary-note")?.textContent;
  const summaryJob = () => (core.callsOf("summarize").at(-1)!.req as { jobId: string }).jobId;
  const stored = async () => {
    const { summarized, summary } = await getTranscript("t");
    return { summarized, summary };
  };

  beforeEach(async () => {
    core.answer("summarize", (a: { req: { jobId: string } }) => a.req.jobId);
    await saveTranscript(record({ id: "t", segments: [seg("a", 0, "hola"), seg("b", 1, "adios")] }));
  });

  it("without a transcript the Summary tab offers no Generate button", () => {
    render(<TranscriptView />);
    tab("Summary");
    expect(note()).toBe("No summary yet");
    expect(screen.getByText("This transcript doesn't have an AI summary. Click Generate to create one.")).toBeTruthy();
    expect(generate()).toBeNull();
  });

  it.each([
    ["Key points", "Summarize this transcript as concise key points, then a short list of action items. Use markdown."],
    ["TL;DR", "Give a short 2\u20133 sentence TL;DR of this transcript."],
    [
      "Meeting notes",
      "Turn this transcript into structured meeting notes in markdown with headings: Topics discussed, Decisions, Action items.",
    ],
    ["Article", "Rewrite this transcript as a clean, readable article in markdown."],
  ])("“Summarize as” %s summarises with its own prompt and stores the result", async (label, prompt) => {
    await open("t");
    fireEvent.click(summarizeButton());
    const menu = screen.getByRole("menu", { name: "Summarize as" });
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((m) => m.textContent),
    ).toEqual(["Key points", "TL;DR", "Meeting notes", "Article"]);
    fireEvent.click(within(menu).getByRole("menuitem", { name: label }));
    expect(screen.queryByRole("menu")).toBeNull();
    await until(() => expect(core.callsOf("summarize")).toHaveLength(1));
    expect(core.callsOf("summarize")[0]).toEqual({
      req: { text: "hola adios", prompt, modelId: "qwen3-1.7b-q4km", jobId: summaryJob() },
    });
    core.emit("summary:done", { jobId: summaryJob(), text: ` ${label} of it. ` });
    await until(() => expect(document.querySelector(".tv-summary-text")?.textContent).toBe(`${label} of it.`));
    expect(await stored()).toEqual({ summarized: true, summary: `${label} of it.` });
  });

  it("the menu stays open until an entry is chosen or its button is pressed again", async () => {
    await open("t");
    fireEvent.click(summarizeButton());
    tab("Summary");
    expect(screen.getByRole("menu", { name: "Summarize as" })).toBeTruthy();
    fireEvent.click(summarizeButton());
    expect(screen.queryByRole("menu")).toBeNull();
    expect(core.callsOf("summarize")).toEqual([]);
  });

  it.each([
    {
      name: "a summary, trimmed and with its line breaks",
      tokens: ["  Points:\n", "- greet\n", "- leave  "],
      shown: "Points:\n- greet\n- leave",
      note: "Saved with transcript",
    },
    { name: "an empty summary, stored empty", tokens: ["  "], shown: null, note: "No summary yet" },
  ])("Generate waits for the whole summary with the default prompt and shows $name", async (c) => {
    await open("t");
    tab("Summary");
    expect(note()).toBe("No summary yet");
    fireEvent.click(generate()!);
    await until(() => expect(core.callsOf("summarize")).toHaveLength(1));
    expect(core.callsOf("summarize")[0]).toMatchObject({
      req: {
        text: "hola adios",
        prompt: "Summarize this transcript as concise key points, then a short list of action items. Use markdown.",
      },
    });
    for (const text of c.tokens) core.emit("summary:token", { jobId: summaryJob(), text });
    // Nothing shows while the summary is made, and no second one can start.
    expect(generate()).toMatchObject({ textContent: "Generating…", disabled: true });
    expect(summarizeButton().disabled).toBe(true);
    expect(document.querySelector(".tv-summary-text")).toBeNull();

    core.emit("summary:done", { jobId: summaryJob() });
    await until(() => expect(summarizeButton().disabled).toBe(false));
    expect(note()).toBe(c.note);
    expect(document.querySelector(".tv-summary-text")?.textContent ?? null).toBe(c.shown);
    expect(await stored()).toEqual({ summarized: true, summary: c.shown ?? "" });
    if (c.shown === null) expect(generate()).toMatchObject({ textContent: "Generate Summary", disabled: false });
  });

  it.each([
    { name: "the core refuses the job", refuse: true, message: MESSAGE },
    { name: "the job reports an error", refuse: false, message: "The model stopped answering" },
  ])("a failed summary leaves the record and the rows as they were and says so: $name", async ({ refuse, message }) => {
    core.answer("summarize", (a: { req: { jobId: string } }) => {
      if (refuse) return fail(message);
      core.emit("summary:error", { jobId: a.req.jobId, message });
      return a.req.jobId;
    });
    await open("t");
    tab("Summary");
    fireEvent.click(generate()!);
    await until(() => expect(generate()).toMatchObject({ textContent: "Generate Summary", disabled: false }));
    expect(note()).toBe("No summary yet");
    expect(await stored()).toEqual({ summarized: false, summary: null });
    expect(screen.getByRole("alert").textContent).toBe(`Could not summarize: ${message}`);
    tab("Transcript");
    expect(screen.getByRole("alert").textContent).toBe(`Could not summarize: ${message}`);
    expect(screen.getAllByRole("listitem")).toHaveLength(2);

    // A summary chosen from the menu clears the message.
    core.answer("summarize", (a: { req: { jobId: string } }) => {
      core.emit("summary:done", { jobId: a.req.jobId, text: "Greetings." });
      return a.req.jobId;
    });
    fireEvent.click(summarizeButton());
    fireEvent.click(screen.getByRole("menuitem", { name: "TL;DR" }));
    await until(() => expect(screen.getByText("Greetings.")).toBeTruthy());
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("playback without audio", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  const clocks = () => [...document.querySelectorAll(".tv-clock")].map((c) => c.textContent);
  const position = () => screen.getByRole("slider", { name: "Position" }).getAttribute("aria-valuenow");
  const seconds = (n: number) => act(() => vi.advanceTimersByTimeAsync(n * 1000));

  it.each([
    { name: "a transcript without a duration, which counts as one second", durationSecs: 0, mediaPath: null },
    { name: "saved audio the view cannot reach", durationSecs: 3, mediaPath: "/rec/talk.wav" },
  ])("moves by the clock to the end and stops there: $name", async ({ durationSecs, mediaPath }) => {
    vi.stubGlobal("fetch", () => Promise.resolve(new Response("down", { status: 503 })));
    const runtime = pinRuntime();
    try {
      await saveTranscript(record({ id: "t", durationSecs, mediaPath, segments: [seg("a", 0, "one")] }));
      await open("t");
      if (mediaPath)
        await until(() =>
          expect(runtime.logs).toEqual([
            "warn no playable address for the saved audio: the media relay is not available (503)",
          ]),
        );
    } finally {
      runtime.restore();
    }
    const end = clockTime(Math.max(1, durationSecs));
    expect(clocks()).toEqual(["00:00", end]);

    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await seconds(Math.max(1, durationSecs) - 1);
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
    await seconds(1);
    expect([clocks(), position()]).toEqual([[end, end], "100"]);
    expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    await seconds(2);
    expect([clocks(), position()]).toEqual([[end, end], "100"]);
  });

  it("pausing holds the position", async () => {
    await saveTranscript(record({ id: "t", durationSecs: 10, segments: [seg("a", 0, "one")] }));
    await open("t");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await seconds(2);
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    await seconds(3);
    expect([clocks()[0], position()]).toEqual(["00:02", "20"]);
  });
});

it("a failed translation says so above the rows, keeps what came in shown and the stored record as it was", async () => {
  const second = deferred<unknown>();
  core.answer("translate_text", (a: { req: { text: string } }) => (a.req.text === "hola" ? "[hola]" : second.promise));
  const original = record({
    id: "t",
    segments: [seg("a", 0, "hola"), seg("b", 1, "adios"), seg("c", 2, "gracias")],
  });
  await saveTranscript(original);
  useAppPreferences.getState().setField("target", "French");
  await open("t");
  fireEvent.click(screen.getByRole("button", { name: "Translate" }));
  fireEvent.click(screen.getAllByRole("button", { name: "Translate" }).at(-1)!);
  const progress = await until(() => screen.getByRole<HTMLButtonElement>("button", { name: "Translating… 33%" }));
  expect(progress.disabled).toBe(true);

  second.resolve(fail("MyMemory: daily limit reached"));
  await until(() => expect(screen.getByRole<HTMLButtonElement>("button", { name: "Translate" }).disabled).toBe(false));
  expect(screen.getByRole("alert").textContent).toBe("Could not translate: MyMemory: daily limit reached");
  expect(screen.getAllByRole("listitem")).toHaveLength(3);
  expect(screen.getByRole("textbox", { name: "Segment 1 translation" }).textContent).toBe("[hola]");
  expect(core.callsOf("translate_text").map((a) => (a.req as { text: string }).text)).toEqual(["hola", "adios"]);
  expect(await getTranscript("t")).toEqual(original);
});
