import "fake-indexeddb/auto";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { getTranscript, saveTranscript } from "../../backend";
import { fakeCore, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { useUiPreferences } from "../../stores/uiPreferences";
import { until } from "../../testing/waits";
import { freshState, record } from "../testing/screens";
import { minutesSeconds } from "../controls/time";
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

  it("highlights each row that Next lands on, with its start as the time, over many durations", async () => {
    const missed: string[] = [];
    for (let duration = 16; duration <= 32; duration++) {
      freshState();
      const starts = Array.from({ length: duration }, (_, s) => s);
      await openStarts(duration, starts);
      for (let i = 1; i < starts.length; i++) {
        next();
        const seen = `${current()} ${clock()}`;
        if (seen !== `${i} ${minutesSeconds(starts[i])}`) missed.push(`row ${i} of ${duration} s showed ${seen}`);
      }
      cleanup();
    }
    expect(missed).toEqual([]);
  });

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
      expect([current(), clock()]).toEqual([row, minutesSeconds(startedAt + seconds)]);
    });
  });
});
