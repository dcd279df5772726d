import "fake-indexeddb/auto";
import { fireEvent, render, screen } from "@testing-library/react";
import { getTranscript, saveTranscript } from "../../backend";
import { fakeCore, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { useUiPreferences } from "../../stores/uiPreferences";
import { until } from "../../testing/waits";
import { freshState, record } from "../testing/screens";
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
