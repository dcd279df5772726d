import "fake-indexeddb/auto";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { getTranscript, heldHistory, saveTranscript } from "../../backend";
import { fakeCore, pinRuntime, stopFakeCores, type PinnedRuntime } from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { useUiPreferences } from "../../stores/uiPreferences";
import { until } from "../../testing/waits";
import { freshState, record } from "../../testing/screens";
import { listItems } from "./api/rows";
import { HistoryScreen } from "./components/HistoryScreen";

let runtime: PinnedRuntime;
beforeEach(() => {
  freshState();
  // 2026-01-02 03:04 UTC: the test clock's "today".
  runtime = pinRuntime();
  fakeCore();
});
afterEach(() => {
  runtime.restore();
  stopFakeCores();
});

// The database answers on later turns of the event loop; a list of up to 100 rows comes in one piece.
const show = async () => {
  render(<HistoryScreen />);
  await until(() => expect(screen.queryByText("Loading history…")).toBeNull());
};
const titles = () => [...document.querySelectorAll(".hist-title-text")].map((e) => e.textContent);
const search = (text: string) =>
  fireEvent.change(screen.getByRole("searchbox", { name: "Search transcripts" }), { target: { value: text } });

describe("history screen", () => {
  it("says when there is nothing, and quotes the search as typed while sending it trimmed", async () => {
    await show();
    expect(screen.getByText("No transcripts yet.")).toBeTruthy();
    await saveTranscript(record({ id: "a", title: "Standup" }));
    search("  zz ");
    await until(() => expect(document.querySelector(".empty-note")?.textContent).toBe("No transcripts match “  zz ”."));
    search("   ");
    await until(() => expect(titles()).toEqual(["Standup"]));
    search(" STAND");
    await until(() => expect(titles()).toEqual(["Standup"]));
  });

  it("groups by local day, newest first, with durations, segment counts, languages and speaker counts", async () => {
    const line = (id: string) => ({ id, start: 0, end: 1, text: id, translation: null, speaker: null });
    await saveTranscript(
      record({
        id: "a",
        title: "Today late",
        createdAt: "2026-01-02T02:00:00.000Z",
        durationSecs: 3725.9,
        segments: [line("s1")],
      }),
    );
    await saveTranscript(
      record({
        id: "b",
        title: "Yesterday",
        createdAt: "2026-01-01T23:59:00.000Z",
        durationSecs: 59.9,
        diarized: true,
        segments: [line("s1"), line("s2")],
      }),
    );
    await saveTranscript(
      record({
        id: "c",
        title: "Broken date",
        createdAt: "not a time",
        language: null,
        speakerCount: 3,
        translated: true,
      }),
    );
    await show();
    const text = document.body.textContent ?? "";
    expect(text.indexOf("Today")).toBeLessThan(text.indexOf("Today late"));
    expect(text.indexOf("Earlier")).toBeGreaterThan(text.indexOf("Today late"));
    const row = (title: string) => screen.getByText(title).closest(".hist-row") as HTMLElement;
    expect(within(row("Today late")).getByText("1:02:05")).toBeTruthy();
    expect(within(row("Yesterday")).getByText("00:59")).toBeTruthy();
    expect(within(row("Today late")).getByText("1 segment")).toBeTruthy();
    expect(within(row("Yesterday")).getByText("2 segments")).toBeTruthy();
    expect(within(row("Broken date")).getByText("0 segments")).toBeTruthy();
    expect(within(row("Yesterday")).getByText("English · 2 spk")).toBeTruthy();
    expect(within(row("Today late")).getByText("English")).toBeTruthy();
    expect(within(row("Broken date")).getByText("Auto · 3 spk")).toBeTruthy();
    expect(within(row("Broken date")).getByText("Translated")).toBeTruthy();
    expect(listItems([], Date.now())).toEqual([]);
  });

  it("marks a favourite in place, and lists only favourites under that filter", async () => {
    await saveTranscript(record({ id: "a", title: "One" }));
    await saveTranscript(record({ id: "b", title: "Two", createdAt: "2026-01-02T02:00:00.000Z" }));
    await show();
    fireEvent.click(screen.getByRole("button", { name: "Favorite Two" }));
    await until(() =>
      expect(screen.getByRole("button", { name: "Favorite Two" }).getAttribute("aria-pressed")).toBe("true"),
    );
    expect((await getTranscript("b")).favorite).toBe(true);
    act(() => useUiPreferences.getState().set("histFilter", "Favorites"));
    await until(() => expect(titles()).toEqual(["Two"]));
    act(() => useUiPreferences.getState().set("histFilter", "Meetings"));
    await until(() => expect(titles()).toEqual(["One", "Two"]));
  });

  it("renames with the trimmed answer, ignores a blank one, and deletes after confirmation", async () => {
    await saveTranscript(record({ id: "a", title: "Old <b>name</b>" }));
    await show();
    fireEvent.click(screen.getByRole("button", { name: "Rename Old <b>name</b>" }));
    const field = within(screen.getByRole("dialog")).getByRole("textbox");
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.submit(field);
    // A blank answer closes the dialog and asks for no write.
    await until(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect((await getTranscript("a")).title).toBe("Old <b>name</b>");
    fireEvent.click(screen.getByRole("button", { name: "Rename Old <b>name</b>" }));
    fireEvent.change(within(screen.getByRole("dialog")).getByRole("textbox"), { target: { value: "  New  " } });
    fireEvent.submit(within(screen.getByRole("dialog")).getByRole("textbox"));
    await until(() => expect(titles()).toEqual(["New"]));
    fireEvent.click(screen.getByRole("button", { name: "Delete New" }));
    expect(screen.getByRole("dialog", { name: "Delete “New”?" })).toBeTruthy();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    await until(() => expect(screen.getByText("No transcripts yet.")).toBeTruthy());
    await expect(getTranscript("a")).rejects.toThrow("Transcript not found");
  });

  it("a keystroke over a held list swaps the rows without the loading note and starts the new list at the top", async () => {
    for (let i = 0; i < 40; i++)
      await saveTranscript(
        record({ id: `r${i}`, title: `Note ${i}`, createdAt: `2026-01-01T00:${String(i).padStart(2, "0")}:00.000Z` }),
      );
    await show();
    // The first listing of the page reads the database; the keystroke comes once the list is held.
    await until(() => expect(heldHistory()).not.toBeNull());
    const list = await until(() => {
      const found = document.querySelector<HTMLElement>(".hist-list");
      if (!found) throw new Error("no list yet");
      return found;
    });
    list.scrollTop = 900;
    fireEvent.scroll(list);
    const notes: string[] = [];
    const watcher = new MutationObserver(() => {
      const note = document.querySelector(".empty-note")?.textContent;
      if (note) notes.push(note);
    });
    watcher.observe(document.body, { subtree: true, childList: true, characterData: true });
    search("note 3");
    await until(() => expect(titles()).toContain("Note 3"));
    watcher.disconnect();
    expect(notes).toEqual([]);
    expect(document.querySelector<HTMLElement>(".hist-list")!.scrollTop).toBe(0);
    expect(titles()).toEqual([
      "Note 39",
      "Note 38",
      "Note 37",
      "Note 36",
      "Note 35",
      "Note 34",
      "Note 33",
      "Note 32",
      "Note 31",
      "Note 30",
      "Note 3",
    ]);
  });

  it("opens a row in the Transcript view with its translation and speaker settings", async () => {
    await saveTranscript(record({ id: "a", title: "Talk", translated: true, diarized: true, speakerCount: 2 }));
    await show();
    fireEvent.click(screen.getByText("Talk").closest(".hist-row")!);
    expect(useAppPreferences.getState()).toMatchObject({
      activeTranscriptId: "a",
      translate: true,
      diarize: true,
      screen: "transcript",
    });
  });
});
