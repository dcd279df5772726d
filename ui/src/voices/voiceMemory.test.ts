import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { listVoiceProfiles, putVoiceProfile } from "../history/database";
import type { VoiceProfile } from "../history/records";
import type { SpeakerSpan } from "../backend/diarization";
import { fail, fakeCore, pinRuntime, stopFakeCores, type PinnedRuntime } from "../testing/fakeCore";
import { matchSpeakers, similarity } from "./similarity";
import { createVoiceMemory } from "./voiceMemory";

const NOW = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
const SPANS: SpeakerSpan[] = [
  { start: 0, end: 4, speaker: 0 },
  { start: 4, end: 9, speaker: 1 },
];

function profile(id: string, name: string, embedding: number[], embModel = "wespeaker-resnet34"): VoiceProfile {
  return {
    id,
    name,
    embedding,
    embModel,
    createdAt: "2025-01-01T00:00:00.000Z",
    updatedAt: "2025-01-01T00:00:00.000Z",
  };
}

/** A core whose `speaker_embeddings` answers `embeddings` (or fails with `failure`). */
function embeddingsCore(embeddings: { speaker: number; embedding: number[] }[], failure?: string) {
  return fakeCore({ commands: { speaker_embeddings: failure ? fail(failure) : embeddings } });
}

let runtime: PinnedRuntime;
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  runtime = pinRuntime({ now: NOW });
});
afterEach(() => {
  stopFakeCores();
  runtime.restore();
});

describe("matching speakers to remembered voices", () => {
  const angle = (cos: number) => [cos, Math.sqrt(1 - cos * cos)];

  it.each([
    ["a similarity of exactly 0.6 matches", [[1, [0.6, 0.8]]], [profile("v1", "Ana", [1, 0])], { 1: "Ana" }],
    ["0.5999 does not", [[1, angle(0.5999)]], [profile("v1", "Ana", [1, 0])], {}],
    ["another embedding model is never compared", [[1, [1, 0]]], [profile("v1", "Ana", [1, 0], "campplus-zh-en")], {}],
    ["another length never matches", [[1, [1, 0, 0]]], [profile("v1", "Ana", [1, 0])], {}],
    ["an all-zero embedding never matches", [[1, [0, 0]]], [profile("v1", "Ana", [0, 0])], {}],
    [
      "the closest pair wins and the loser takes the next profile at or above the threshold",
      [
        [1, angle(0.9)],
        [2, angle(0.8)],
      ],
      [profile("v1", "Ana", [1, 0]), profile("v2", "Bo", angle(0.95).reverse())],
      { 1: "Ana", 2: "Bo" },
    ],
    [
      "each profile names one speaker only",
      [
        [1, angle(0.9)],
        [2, angle(0.8)],
      ],
      [profile("v1", "Ana", [1, 0])],
      { 1: "Ana" },
    ],
    [
      "equal similarities keep the order they were made in",
      [
        [2, [1, 0]],
        [1, [1, 0]],
      ],
      [profile("v1", "Ana", [1, 0])],
      { 2: "Ana" },
    ],
  ] as [string, [number, number[]][], VoiceProfile[], Record<number, string>][])(
    "%s",
    (_, speakers, profiles, names) => {
      expect(matchSpeakers(new Map(speakers), profiles, "wespeaker-resnet34")).toEqual(names);
    },
  );

  it("similarity is the cosine, compared without normalising", () => {
    expect(similarity([2, 0], [5, 5])).toBeCloseTo(Math.SQRT1_2, 12);
    expect(similarity([], [])).toBe(0);
  });
});

describe("voice memory", () => {
  it("with voice profiles off nothing is computed, recognised or remembered", async () => {
    await putVoiceProfile(profile("v1", "Ana", [1, 0]));
    const core = embeddingsCore([{ speaker: 0, embedding: [1, 0] }]);
    const memory = createVoiceMemory({ enabled: () => false });
    expect(await memory.recognise("job-1", "/a.wav", SPANS, "wespeaker-resnet34", "Auto")).toEqual({});
    await memory.remember("job-1", 1, "Bo");
    expect(core.calls).toEqual([]);
    expect(await listVoiceProfiles()).toHaveLength(1);
  });

  it("recognises known voices, numbering speakers from 1, and asks the core with the run's arguments", async () => {
    await putVoiceProfile(profile("v1", "Ana", [0, 1]));
    const core = embeddingsCore([
      { speaker: 0, embedding: [1, 0] },
      { speaker: 1, embedding: [0, 2] },
    ]);
    const memory = createVoiceMemory({ enabled: () => true });
    expect(await memory.recognise("job-1", "/a.wav", SPANS, "wespeaker-resnet34", "CPU")).toEqual({ 2: "Ana" });
    expect(core.calls).toEqual([
      {
        cmd: "speaker_embeddings",
        args: { wavPath: "/a.wav", spans: SPANS, embeddingModel: "wespeaker-resnet34", device: "CPU" },
      },
    ]);
  });

  it("a failing core logs a warning and names nobody", async () => {
    embeddingsCore([], "Speaker embedding task failed");
    const memory = createVoiceMemory({ enabled: () => true });
    expect(await memory.recognise("job-1", "/a.wav", SPANS, "wespeaker-resnet34", "Auto")).toEqual({});
    expect(runtime.logs).toEqual(["warn voice recognition skipped: Speaker embedding task failed"]);
  });

  it("naming a speaker updates the profile of the same name whatever its case, else stores a new one", async () => {
    await putVoiceProfile(profile("voice-1-old", " Anna ", [9, 9]));
    embeddingsCore([
      { speaker: 0, embedding: [1, 0] },
      { speaker: 1, embedding: [0, 1] },
    ]);
    const memory = createVoiceMemory({ enabled: () => true });
    await memory.recognise("job-1", "/a.wav", SPANS, "campplus-zh-en", "Auto");
    memory.alias("live-7", "job-1");
    await memory.remember("live-7", 2, "  anna ");
    await memory.remember("job-1", 1, "Bo");
    const stamp = new Date(NOW).toISOString();
    expect(await listVoiceProfiles()).toEqual([
      {
        id: "voice-1-old",
        name: "anna",
        embedding: [0, 1],
        embModel: "campplus-zh-en",
        createdAt: "2025-01-01T00:00:00.000Z",
        updatedAt: stamp,
      },
      {
        id: `voice-${NOW}-iiiiii`,
        name: "Bo",
        embedding: [1, 0],
        embModel: "campplus-zh-en",
        createdAt: stamp,
        updatedAt: stamp,
      },
    ]);
  });

  it.each([
    ["a speaker of an unknown run (an earlier run or another window)", "job-old", 1, "Ana"],
    ["a speaker the run did not have", "job-1", 3, "Ana"],
    ["a name of spaces", "job-1", 1, "   "],
  ])("naming %s stores nothing", async (_, runKey, speaker, name) => {
    embeddingsCore([{ speaker: 0, embedding: [1, 0] }]);
    const memory = createVoiceMemory({ enabled: () => true });
    await memory.recognise("job-1", "/a.wav", SPANS, "wespeaker-resnet34", "Auto");
    await memory.remember(runKey, speaker, name);
    expect(await listVoiceProfiles()).toEqual([]);
  });
});
