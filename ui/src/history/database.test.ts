import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { openDB } from "idb";
import {
  deleteTranscript,
  deleteVoiceProfile,
  getTranscript,
  listHistory,
  listVoiceProfiles,
  putVoiceProfile,
  renameTranscript,
  saveTranscript,
  toggleFavorite,
  updateRecord,
} from "./database";
import { NEWEST_FIRST } from "./historyRows";
import type { HistoryFilter, TranscriptRecord, VoiceProfile } from "./records";

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

function transcript(
  id: string,
  title: string,
  createdAt: string,
  extra: Partial<TranscriptRecord> = {},
): TranscriptRecord {
  return {
    id,
    source: "file",
    title,
    createdAt,
    durationSecs: 12.5,
    language: null,
    asrModel: "whisper-base",
    translated: false,
    targetLanguage: null,
    summarized: false,
    summary: null,
    mediaPath: "/tmp/a.wav",
    diarized: false,
    speakerCount: null,
    favorite: false,
    segments: [
      { id: "seg-1", start: 0, end: 1, text: "one", translation: null, speaker: null },
      { id: "seg-2", start: 1, end: 2, text: "two", translation: null, speaker: null },
    ],
    ...extra,
  };
}

describe("history database", () => {
  it("an empty database lists nothing", async () => {
    expect(await listHistory()).toEqual([]);
    expect(await listVoiceProfiles()).toEqual([]);
  });

  it("lists rows newest first, equal times in descending id order, without the heavy fields", async () => {
    await saveTranscript(transcript("job-1", "Oldest", "2025-03-05T14:07:09.123Z"));
    await saveTranscript(transcript("job-3", "Newest", "2025-03-06T09:00:00.000Z", { favorite: true }));
    await saveTranscript(transcript("job-2a", "Tie A", "2025-03-05T20:00:00.000Z"));
    await saveTranscript(transcript("job-2b", "Tie B", "2025-03-05T20:00:00.000Z", { speakerNames: { 1: "Ana" } }));
    const rows = await listHistory();
    expect(rows.map((r) => r.id)).toEqual(["job-3", "job-2b", "job-2a", "job-1"]);
    expect(rows[1]).toEqual({
      id: "job-2b",
      source: "file",
      title: "Tie B",
      createdAt: "2025-03-05T20:00:00.000Z",
      durationSecs: 12.5,
      language: null,
      asrModel: "whisper-base",
      translated: false,
      summarized: false,
      diarized: false,
      speakerCount: null,
      favorite: false,
      segmentCount: 2,
    });
  });

  it.each([
    [{ query: "MEET" }, ["live-2"]],
    [{ query: "" }, ["live-2", "job-1"]],
    [{ favoritesOnly: true }, []],
    [{ query: "notes", favoritesOnly: false }, ["job-1"]],
  ])("filter %j keeps %j", async (filter, ids) => {
    await saveTranscript(transcript("job-1", "Lecture notes", "2025-01-01T00:00:00.000Z"));
    await saveTranscript(transcript("live-2", "Weekly meeting", "2025-01-02T00:00:00.000Z"));
    expect((await listHistory(filter)).map((r) => r.id)).toEqual(ids);
  });

  it("a page's first listing hands over the newest rows, filtered, before the whole list; a held list does not", async () => {
    for (let i = 0; i < NEWEST_FIRST + 20; i++)
      await saveTranscript(
        transcript(`job-${String(i).padStart(3, "0")}`, i % 2 ? "Odd" : "Even", "2025-01-01T00:00:00.000Z"),
      );
    localStorage.setItem("orlavinth.historyMark", "from another window");
    const early: string[][] = [];
    const all = await listHistory({ query: "odd" }, (first) => early.push(first.map((r) => r.id)));
    const expected = Array.from({ length: NEWEST_FIRST + 20 }, (_, i) => `job-${String(i).padStart(3, "0")}`)
      .reverse()
      .filter((_, i) => i % 2 === 0);
    expect(all.map((r) => r.id)).toEqual(expected);
    expect(early).toEqual([expected.slice(0, NEWEST_FIRST / 2)]);
    await listHistory({}, (first) => early.push(first.map((r) => r.id)));
    expect(early).toHaveLength(1);
  });

  it("saving the same id again replaces the record", async () => {
    await saveTranscript(transcript("job-1", "First", "2025-01-01T00:00:00.000Z"));
    await saveTranscript(transcript("job-1", "Second", "2025-01-01T00:00:00.000Z", { segments: [] }));
    expect((await listHistory()).map((r) => [r.title, r.segmentCount])).toEqual([["Second", 0]]);
    expect((await getTranscript("job-1")).title).toBe("Second");
  });

  it("rename stores the title as given and favourites flip; both return and keep the changed record", async () => {
    await saveTranscript(transcript("job-1", "Title", "2025-01-01T00:00:00.000Z"));
    expect((await renameTranscript("job-1", "   ")).title).toBe("   ");
    expect((await toggleFavorite("job-1")).favorite).toBe(true);
    expect(await listHistory({ favoritesOnly: true })).toMatchObject([{ id: "job-1", title: "   ", favorite: true }]);
    expect((await toggleFavorite("job-1")).favorite).toBe(false);
    expect((await getTranscript("job-1")).segments).toHaveLength(2);
  });

  it("a missing record fails get, rename, favourite and update; deleting it succeeds", async () => {
    await expect(getTranscript("nope")).rejects.toThrow("Transcript not found");
    await expect(renameTranscript("nope", "x")).rejects.toThrow("Transcript not found");
    await expect(toggleFavorite("nope")).rejects.toThrow("Transcript not found");
    await expect(deleteTranscript("nope")).resolves.toBeUndefined();
    await saveTranscript(transcript("job-1", "Title", "2025-01-01T00:00:00.000Z"));
    await deleteTranscript("job-1");
    expect(await listHistory()).toEqual([]);
    // An update that comes after a delete leaves the record deleted.
    await expect(updateRecord("job-1", (r) => ({ ...r, summary: "late" }))).rejects.toThrow("Transcript not found");
    await expect(getTranscript("job-1")).rejects.toThrow("Transcript not found");
    expect(await listHistory()).toEqual([]);
  });

  it("updates that overlap each change the record as the others left it", async () => {
    await saveTranscript(transcript("job-1", "Title", "2025-01-01T00:00:00.000Z"));
    const translated = (r: TranscriptRecord) => ({
      ...r,
      segments: r.segments.map((s) => ({ ...s, translation: `[${s.text}]` })),
      translated: true,
    });
    await Promise.all([
      updateRecord("job-1", (r) => ({ ...r, summary: "S", summarized: true })),
      updateRecord("job-1", translated),
      updateRecord("job-1", (r) => ({ ...r, speakerNames: { ...r.speakerNames, 1: "Ana" } })),
      updateRecord("job-1", (r) => ({ ...r, speakerNames: { ...r.speakerNames, 2: "Bo" } })),
      renameTranscript("job-1", "Renamed"),
      toggleFavorite("job-1"),
    ]);
    expect(await getTranscript("job-1")).toEqual({
      ...translated(transcript("job-1", "Renamed", "2025-01-01T00:00:00.000Z")),
      summary: "S",
      summarized: true,
      speakerNames: { 1: "Ana", 2: "Bo" },
      favorite: true,
    });
  });

  it.each<[string, (r: TranscriptRecord) => TranscriptRecord, string]>([
    [
      "throws",
      () => {
        throw new Error("bad change");
      },
      "bad change",
    ],
    ["changes the id", (r) => ({ ...r, id: "job-2", title: "Moved" }), "may not change its id"],
  ])("an update whose change %s fails and writes nothing", async (_, change, message) => {
    const before = transcript("job-1", "Title", "2025-01-01T00:00:00.000Z");
    await saveTranscript(before);
    await expect(updateRecord("job-1", change)).rejects.toThrow(message);
    expect(await getTranscript("job-1")).toEqual(before);
    expect((await listHistory()).map((r) => [r.id, r.title])).toEqual([["job-1", "Title"]]);
  });

  it("a version-1 database keeps its transcripts and gains an empty voice store", async () => {
    const old = await openDB("OrlavinthDB", 1, {
      upgrade(db) {
        db.createObjectStore("transcripts", { keyPath: "id" }).createIndex("createdAt", "createdAt");
      },
    });
    await old.put("transcripts", transcript("job-old", "From before", "2024-12-31T23:59:59.999Z"));
    old.close();
    expect((await listHistory()).map((r) => r.id)).toEqual(["job-old"]);
    expect(await listVoiceProfiles()).toEqual([]);
  });

  // The list is held in memory between calls; after every kind of write it must equal a plain read of the store.
  describe("held list against a full read", () => {
    const fullRead = async (filter: HistoryFilter) => {
      const db = await openDB("OrlavinthDB");
      const all: TranscriptRecord[] = [];
      let cursor = await db.transaction("transcripts").store.index("createdAt").openCursor(null, "prev");
      while (cursor) {
        all.push(cursor.value as TranscriptRecord);
        cursor = await cursor.continue();
      }
      db.close();
      const query = (filter.query ?? "").toLowerCase();
      return all
        .filter(
          (r) =>
            (!filter.favoritesOnly || r.favorite) && (query === "" || String(r.title).toLowerCase().includes(query)),
        )
        .map((r) => r.id);
    };
    const rawPut = async (record: TranscriptRecord) => {
      const db = await openDB("OrlavinthDB");
      await db.put("transcripts", record);
      db.close();
    };
    const filters: HistoryFilter[] = [
      {},
      { query: "meet" },
      { query: "MEETING 1" },
      { query: "i̇stanbul" },
      { query: "9 n", favoritesOnly: true },
      { favoritesOnly: true },
      // Many matches in one title, and queries that would run from one title into the next.
      { query: "e" },
      { query: "notes\u0000meeting" },
      { query: "0" },
    ];
    const seed = async () => {
      const titles = ["Meeting 1 notes", "meeting 19 notes", "İSTANBUL call", "Memo", "Meeting 10"];
      for (let i = 0; i < 12; i++) {
        const extra: Partial<TranscriptRecord> = { favorite: i % 3 === 0 };
        if (i === 4) extra.segments = undefined;
        // Equal times, so the id breaks the tie.
        const at = `2025-01-0${1 + (i % 4)}T00:00:00.000Z`;
        await saveTranscript(transcript(`job-${i}`, titles[i % titles.length], at, extra));
      }
      // Left out of the index, and so of the list.
      await saveTranscript(transcript("job-no-time", "Meeting", undefined as unknown as string));
      await listHistory();
    };

    it.each<[string, () => Promise<unknown>]>([
      ["nothing", async () => {}],
      [
        "a new record among equal times",
        () => saveTranscript(transcript("job-5b", "Meeting 5b", "2025-01-02T00:00:00.000Z")),
      ],
      [
        "a replaced record with a new time",
        () => saveTranscript(transcript("job-0", "Moved meeting", "2026-01-01T00:00:00.000Z")),
      ],
      [
        "a record given a time it lacked",
        () => saveTranscript(transcript("job-no-time", "Meeting", "2024-01-01T00:00:00.000Z")),
      ],
      ["a rename", () => renameTranscript("job-3", "Istanbul MEETING")],
      ["a favourite", () => toggleFavorite("job-1")],
      ["an update", () => updateRecord("job-3", (r) => ({ ...r, title: "Meeting 3b", favorite: true }))],
      ["a delete", () => deleteTranscript("job-2")],
      ["a failed rename", () => renameTranscript("nope", "x").catch(() => {})],
      [
        "a change in another window",
        async () => {
          await rawPut(transcript("job-7", "Renamed elsewhere", "2025-01-04T00:00:00.000Z"));
          localStorage.setItem("orlavinth.historyMark", "elsewhere");
        },
      ],
    ])("after %s", async (_, write) => {
      await seed();
      await write();
      for (const filter of filters)
        expect((await listHistory(filter)).map((r) => r.id)).toEqual(await fullRead(filter));
    });

    it("a list that ran alongside a write is not kept", async () => {
      await seed();
      const during = listHistory();
      await saveTranscript(transcript("job-late", "Late", "2027-01-01T00:00:00.000Z"));
      await during;
      expect((await listHistory())[0].id).toBe("job-late");
    });
  });

  it("voice profiles are stored, replaced by id, listed in id order and deleted", async () => {
    const profile = (id: string, name: string): VoiceProfile => ({
      id,
      name,
      embedding: [0.1, 0.2],
      embModel: "wespeaker-resnet34",
      createdAt: "2025-01-01T00:00:00.000Z",
      updatedAt: "2025-01-01T00:00:00.000Z",
    });
    await putVoiceProfile(profile("voice-2-b", "Bo"));
    await putVoiceProfile(profile("voice-1-a", "Ana"));
    await putVoiceProfile(profile("voice-2-b", "Bob"));
    expect((await listVoiceProfiles()).map((p) => p.name)).toEqual(["Ana", "Bob"]);
    await deleteVoiceProfile("voice-1-a");
    expect((await listVoiceProfiles()).map((p) => p.id)).toEqual(["voice-2-b"]);
  });
});
