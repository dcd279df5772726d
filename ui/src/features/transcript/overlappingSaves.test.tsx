// Work on one saved transcript that overlaps: each result is written into the record as stored when it lands,
// so none of them wipes out another.
import "fake-indexeddb/auto";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { getTranscript, saveTranscript, type TranscriptRecord } from "../../backend";
import { deferred, fakeCore, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { until } from "../../testing/waits";
import { freshState, record } from "../../testing/screens";
import { TranscriptView } from "./components/TranscriptView";

let core: FakeCore;
let translations: ReturnType<typeof deferred<void>>;
beforeEach(() => {
  freshState();
  translations = deferred<void>();
  core = fakeCore({
    commands: {
      // Every translation waits until the test lets them through.
      translate_text: async (a: { req: { text: string } }) => {
        await translations.promise;
        return `[${a.req.text}]`;
      },
      summarize: (a: { req: { jobId: string } }) => a.req.jobId,
    },
  });
  useAppPreferences.getState().setField("target", "French");
});
afterEach(stopFakeCores);

const seg = (id: string, start: number, text: string, speaker: number) => ({
  id,
  start,
  end: start + 1,
  text,
  translation: null,
  speaker,
});

const tab = (name: "Transcript" | "Summary") =>
  fireEvent.click(within(screen.getByRole("group", { name: "View" })).getByRole("button", { name }));

const type = (box: string, text: string) => {
  const el = screen.getByRole("textbox", { name: box });
  el.textContent = text;
  fireEvent.blur(el);
};

/** One piece of work: how it starts, how a long one ends, and its result in the stored and the shown record. */
interface Work {
  begin(): Promise<void> | void;
  finish?(): void;
  stored(r: TranscriptRecord): void;
  shown(): void;
}

const works: Record<"translation" | "summary" | "rename" | "edit", Work> = {
  translation: {
    async begin() {
      tab("Transcript");
      fireEvent.click(screen.getByRole("button", { name: "Translate" }));
      fireEvent.click(screen.getAllByRole("button", { name: "Translate" }).at(-1)!);
      await until(() => expect(core.callsOf("translate_text")).toHaveLength(1));
    },
    finish: () => translations.resolve(),
    stored: (r) => {
      expect(r.segments.map((s) => s.translation)).toEqual(["[hola]", "[adios]"]);
      expect(r).toMatchObject({ translated: true, targetLanguage: "French" });
    },
    shown: () => {
      tab("Transcript");
      expect(screen.getByRole("textbox", { name: "Segment 2 translation" }).textContent).toBe("[adios]");
    },
  },
  summary: {
    async begin() {
      fireEvent.click(screen.getByRole("button", { name: "Summarize…" }));
      fireEvent.click(screen.getByRole("menuitem", { name: "Key points" }));
      await until(() => expect(core.callsOf("summarize")).toHaveLength(1));
    },
    finish: () => {
      const { jobId } = core.callsOf("summarize")[0].req as { jobId: string };
      core.emit("summary:done", { jobId, text: "Greetings." });
    },
    stored: (r) => expect(r).toMatchObject({ summarized: true, summary: "Greetings." }),
    shown: () => {
      tab("Summary");
      expect(screen.getByText("Greetings.")).toBeTruthy();
    },
  },
  rename: {
    begin: () => {
      tab("Transcript");
      type("Speaker 1 name", "Ada");
    },
    stored: (r) => expect(r.speakerNames).toEqual({ 1: "Ada" }),
    shown: () => {
      tab("Transcript");
      expect(screen.getByRole("textbox", { name: "Speaker 1 name" }).textContent).toBe("Ada");
    },
  },
  edit: {
    begin: () => {
      tab("Transcript");
      type("Segment 2 text", "adios amigos");
    },
    stored: (r) => expect(r.segments[1].text).toBe("adios amigos"),
    shown: () => {
      tab("Transcript");
      expect(screen.getByRole("textbox", { name: "Segment 2 text" }).textContent).toBe("adios amigos");
    },
  },
};

type Name = keyof typeof works;

describe("overlapping work on one transcript keeps every result", () => {
  // Both begin in the order given; the long ones end in the finishing order, each once the other has begun.
  it.each<[string, [Name, Name], Name[]]>([
    ["a translation ending before a summary", ["translation", "summary"], ["translation", "summary"]],
    ["a summary ending before a translation", ["translation", "summary"], ["summary", "translation"]],
    ["a speaker rename during a translation", ["translation", "rename"], ["translation"]],
    ["a segment edit during a summary", ["summary", "edit"], ["summary"]],
  ])("%s", async (_, begun, finishing) => {
    await saveTranscript(
      record({ id: "t", diarized: true, segments: [seg("a", 0, "hola", 1), seg("b", 1, "adios", 2)] }),
    );
    useAppPreferences.getState().setActiveTranscriptId("t");
    render(<TranscriptView />);
    await until(() => expect(screen.getAllByRole("listitem")).toHaveLength(2));

    const saved = (name: Name) => until(async () => works[name].stored(await getTranscript("t")));
    for (const name of begun) {
      await works[name].begin();
      if (!works[name].finish) await saved(name);
    }
    for (const name of finishing) {
      works[name].finish!();
      await saved(name);
    }

    const stored = await getTranscript("t");
    for (const name of begun) works[name].stored(stored);
    for (const name of begun) await until(() => works[name].shown());
  });
});
