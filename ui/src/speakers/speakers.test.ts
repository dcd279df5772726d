import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { putVoiceProfile } from "../history/database";
import type { SpeakerSpan } from "../backend/diarization";
import { runSpeakerStep } from "../backend/speakerStep";
import {
  fail,
  fakeCore,
  pinRuntime,
  stopFakeCores,
  type Call,
  type FakeCore,
  type PinnedRuntime,
} from "../testing/fakeCore";
import { chooseInstalledModels, downloadDiarizeModel, listDiarizeModels } from "./models";
import { speakerByOverlap } from "./overlap";
import { diarizeSavedLines, fileJobSpeakerStep } from "./steps";
import { ensureBackgroundModels } from "./vad";

const MODELS = "/home/u/.local/share/orlavinth/models";
const PYANNOTE = `${MODELS}/sherpa-onnx-pyannote-segmentation-3-0/model.onnx`;
const REVERB2 = `${MODELS}/sherpa-onnx-reverb-diarization-v2/model.onnx`;
const WESPEAKER = `${MODELS}/wespeaker_en_voxceleb_resnet34.onnx`;
const CAMPP = `${MODELS}/3dspeaker_speech_campplus_sv_zh_en_16k-common_advanced.onnx`;
const VAD = `${MODELS}/ggml-silero-v6.2.0.bin`;
// The core's address settings, here a mirror with a path prefix: nothing the front end fetches names a host itself.
const ORIGINS = { codeHost: "http://127.0.0.1:9/mirror/gh", modelHub: "http://127.0.0.1:9/mirror/hub" };

interface CoreSetup {
  installed?: string[];
  /** Paths whose probe is refused. */
  refused?: string[];
  spans?: SpeakerSpan[];
  embeddings?: { speaker: number; embedding: number[] }[];
  failing?: Record<string, string>;
}

/** A desktop core over a models folder holding `installed`; downloads add their file to it. */
function desktopCore({ installed = [], refused = [], spans = [], embeddings = [], failing = {} }: CoreSetup = {}) {
  const core: FakeCore = fakeCore({
    files: Object.fromEntries(installed.map((p) => [p, ""])),
    commands: {
      get_models_folder: MODELS,
      get_download_origins: ORIGINS,
      "plugin:fs|exists": ({ path }: Record<string, unknown>) =>
        refused.includes(path as string) ? fail("forbidden path") : core.files.has(path as string),
      download_file: ({ path }: Record<string, unknown>) => {
        core.files.set(path as string, "");
        return null;
      },
      download_and_extract_archive: ({ destFolder, extractName }: Record<string, unknown>) => {
        const folder = `${destFolder as string}/${extractName as string}`;
        core.files.set(`${folder}/model.onnx`, "");
        return folder;
      },
      diarize_audio: spans,
      speaker_embeddings: embeddings,
      ...Object.fromEntries(Object.entries(failing).map(([cmd, error]) => [cmd, fail(error)])),
    },
  });
  return core;
}

const commands = (calls: Call[], ...names: string[]) => calls.filter((c) => names.includes(c.cmd));
const SETTINGS = { segModel: "Pyannote 3.0", embModel: "WeSpeaker", maxSpeakers: "Auto", device: "Auto" };

let runtime: PinnedRuntime;
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  runtime = pinRuntime();
});
afterEach(() => {
  stopFakeCores();
  runtime.restore();
});

describe("diarization models", () => {
  it("probes each model's file joined with '/', a refused probe counting as not installed", async () => {
    const core = desktopCore({ installed: [REVERB2, CAMPP, WESPEAKER], refused: [WESPEAKER] });
    const listing = await listDiarizeModels();
    expect(listing.map((m) => [m.key, m.kind, m.downloaded])).toEqual([
      ["pyannote-3-0", "segmentation", false],
      ["reverb-v1", "segmentation", false],
      ["reverb-v2", "segmentation", true],
      ["wespeaker-resnet34", "embedding", false],
      ["campplus-zh-en", "embedding", true],
    ]);
    expect(commands(core.calls, "plugin:fs|exists").map((c) => c.args.path)).toContain(PYANNOTE);
  });

  it("outside the desktop shell nothing is installed and the core is not asked", async () => {
    const core = fakeCore({ desktop: false });
    expect((await listDiarizeModels()).every((m) => !m.downloaded)).toBe(true);
    expect(await chooseInstalledModels("reverb-v1", "x")).toEqual({ segmentation: "reverb-v1", embedding: "x" });
    expect(await ensureBackgroundModels()).toBeNull();
    expect(await diarizeSavedLines("/a.wav", [{ id: "seg-1", start: 0 }], SETTINGS)).toEqual({ labels: [], names: {} });
    expect(core.calls).toEqual([]);
  });

  it("fetches archives and files with the core's generic downloads from its code host; an unknown key fails", async () => {
    const core = desktopCore();
    await downloadDiarizeModel("reverb-v1");
    await downloadDiarizeModel("wespeaker-resnet34");
    await expect(downloadDiarizeModel("nemo")).rejects.toThrow("Unknown diarization model: nemo");
    const base = `${ORIGINS.codeHost}/k2-fsa/sherpa-onnx/releases/download`;
    expect(commands(core.calls, "download_file", "download_and_extract_archive")).toEqual([
      {
        cmd: "download_and_extract_archive",
        args: {
          url: `${base}/speaker-segmentation-models/sherpa-onnx-reverb-diarization-v1.tar.bz2`,
          destFolder: MODELS,
          extractName: "sherpa-onnx-reverb-diarization-v1",
        },
      },
      {
        cmd: "download_file",
        args: { url: `${base}/speaker-recongition-models/wespeaker_en_voxceleb_resnet34.onnx`, path: WESPEAKER },
      },
    ]);
  });

  it.each([
    [
      "the chosen models when installed",
      [REVERB2, PYANNOTE, CAMPP],
      "reverb-v2",
      "campplus-zh-en",
      [],
      "reverb-v2",
      "campplus-zh-en",
    ],
    [
      "the first installed model of the kind",
      [REVERB2, CAMPP],
      "pyannote-3-0",
      "wespeaker-resnet34",
      [],
      "reverb-v2",
      "campplus-zh-en",
    ],
    [
      "the chosen model fetched when none is installed",
      [PYANNOTE],
      "pyannote-3-0",
      "campplus-zh-en",
      [CAMPP],
      "pyannote-3-0",
      "campplus-zh-en",
    ],
    [
      "the kind's default for a key not in the catalog",
      [],
      "nope",
      "reverb-v2",
      [PYANNOTE, WESPEAKER],
      "pyannote-3-0",
      "wespeaker-resnet34",
    ],
  ])("chooses %s", async (_, installed, seg, emb, downloaded, wantSeg, wantEmb) => {
    const core = desktopCore({ installed });
    const notice = vi.fn();
    expect(await chooseInstalledModels(seg, emb, notice)).toEqual({ segmentation: wantSeg, embedding: wantEmb });
    const fetched = commands(core.calls, "download_file", "download_and_extract_archive").map((c) =>
      c.cmd === "download_file"
        ? c.args.path
        : `${c.args.destFolder as string}/${c.args.extractName as string}/model.onnx`,
    );
    expect(fetched).toEqual(downloaded);
    expect(notice).toHaveBeenCalledTimes(downloaded.length);
  });
});

describe("speaker of a piece of text", () => {
  const spans: SpeakerSpan[] = [
    { start: 0, end: 2.5, speaker: 0 },
    { start: 5, end: 9, speaker: 1 },
  ];
  it.each([
    ["the nearest span when none touches (a gap of 0.5 s against 1.0 s)", 3, 4, spans, 1],
    ["the larger overlap", 2, 6, spans, 2],
    ["the earlier span on a tie", 2, 5.5, spans, 1],
    ["no speaker without spans", 0, 1, [], null],
  ] as [string, number, number, SpeakerSpan[], number | null][])("%s", (_, start, end, s, speaker) => {
    expect(speakerByOverlap(start, end, s)).toBe(speaker);
  });
});

describe("file-job speaker step", () => {
  const segments = [
    { id: "seg-1", start: 0, end: 2 },
    { id: "seg-2", start: 3, end: 4 },
    { id: "seg-3", start: 6, end: 8 },
  ];

  it("fetches a missing model after a preparing notice, labels the segments and names remembered voices", async () => {
    await putVoiceProfile({
      id: "voice-1",
      name: "Ana",
      embedding: [0, 1],
      embModel: "campplus-zh-en",
      createdAt: "2025-01-01T00:00:00.000Z",
      updatedAt: "2025-01-01T00:00:00.000Z",
    });
    const core = desktopCore({
      installed: [REVERB2],
      spans: [
        { start: 0, end: 2.5, speaker: 0 },
        { start: 5, end: 9, speaker: 1 },
      ],
      embeddings: [
        { speaker: 0, embedding: [1, 0] },
        { speaker: 1, embedding: [0, 3] },
      ],
    });
    const settings = { ...SETTINGS, path: "/in.mp3", embModel: "CAM++ (ZH + EN)", maxSpeakers: "6+", device: "CPU" };
    const event = await fileJobSpeakerStep("job-42", settings, segments);
    const expected = {
      jobId: "job-42",
      speakers: [
        { id: "seg-1", speaker: 1 },
        { id: "seg-2", speaker: 1 },
        { id: "seg-3", speaker: 2 },
      ],
      count: 2,
      names: { 2: "Ana" },
    };
    expect(event).toEqual(expected);
    expect(
      commands(core.calls, "plugin:event|emit", "download_file", "diarize_audio").map((c) => [c.cmd, c.args]),
    ).toEqual([
      [
        "plugin:event|emit",
        { event: "transcribe:progress", payload: { jobId: "job-42", stage: "preparing-speakers", progress: 0.9 } },
      ],
      [
        "download_file",
        { url: expect.stringContaining("/speaker-recongition-models/3dspeaker") as string, path: CAMPP },
      ],
      [
        "diarize_audio",
        {
          audioPath: "/in.mp3",
          options: {
            segmentation_model: "reverb-v2",
            embedding_model: "campplus-zh-en",
            num_speakers: 6,
            device: "CPU",
          },
        },
      ],
      ["plugin:event|emit", { event: "transcribe:speakers", payload: expected }],
    ]);
  });

  it("sends nothing when no speech was found, and rejects when diarization fails", async () => {
    const core = desktopCore({ installed: [PYANNOTE, WESPEAKER], spans: [] });
    expect(await fileJobSpeakerStep("job-1", { ...SETTINGS, path: "/a.wav" }, segments)).toBeNull();
    expect(commands(core.calls, "plugin:event|emit", "speaker_embeddings")).toEqual([]);
    stopFakeCores();
    desktopCore({ installed: [PYANNOTE, WESPEAKER], failing: { diarize_audio: "Diarization task failed" } });
    await expect(fileJobSpeakerStep("job-1", { ...SETTINGS, path: "/a.wav" }, segments)).rejects.toBe(
      "Diarization task failed",
    );
  });
  it("the file job reaches it through the backend, empty labels meaning the default models", async () => {
    const core = desktopCore({ installed: [PYANNOTE, WESPEAKER], spans: [{ start: 0, end: 9, speaker: 0 }] });
    await runSpeakerStep("job-7", { path: "/a.wav" }, [{ id: "seg-1", start: 1, end: 2, text: "hi" }]);
    expect(core.callsOf("diarize_audio")[0]).toEqual({
      audioPath: "/a.wav",
      options: {
        segmentation_model: "pyannote-3-0",
        embedding_model: "wespeaker-resnet34",
        num_speakers: 0,
        device: "",
      },
    });
    expect(core.emittedOf("transcribe:speakers")).toEqual([
      { jobId: "job-7", speakers: [{ id: "seg-1", speaker: 1 }], count: 1, names: {} },
    ]);
  });
});

describe("speakers of saved lines", () => {
  it("labels each line over two seconds from its start and names voices by the audio path", async () => {
    const core = desktopCore({
      installed: [PYANNOTE, WESPEAKER],
      spans: [
        { start: 0, end: 3.5, speaker: 0 },
        { start: 3.5, end: 10, speaker: 1 },
      ],
      embeddings: [{ speaker: 1, embedding: [1] }],
    });
    const result = await diarizeSavedLines(
      "/tmp/live.wav",
      [
        { id: "a", start: 0 },
        { id: "b", start: 2 },
        { id: "c", start: 3 },
      ],
      SETTINGS,
    );
    expect(result).toEqual({
      labels: [
        { id: "a", speaker: 1 },
        { id: "b", speaker: 1 },
        { id: "c", speaker: 2 },
      ],
      names: {},
    });
    expect(commands(core.calls, "speaker_embeddings")[0].args.wavPath).toBe("/tmp/live.wav");
    expect(commands(core.calls, "plugin:event|emit")).toEqual([]);
  });
});

describe("voice-activity model in the background", () => {
  it.each([
    ["present: nothing is fetched", [VAD], {}, VAD, false, []],
    [
      "missing: fetched into the models folder",
      [],
      {},
      VAD,
      true,
      ["info Downloading Whisper VAD model in background…"],
    ],
    [
      "a failed download gives null",
      [],
      { download_file: "error sending request" },
      null,
      true,
      [
        "info Downloading Whisper VAD model in background…",
        "debug VAD background download skipped: error sending request",
      ],
    ],
    [
      "no models folder gives null",
      [],
      { get_models_folder: "no folder" },
      null,
      false,
      ["debug VAD background download skipped: no folder"],
    ],
  ] as [string, string[], Record<string, string>, string | null, boolean, string[]][])(
    "%s",
    async (_, installed, failing, path, fetched, logs) => {
      const core = desktopCore({ installed, failing });
      expect(await ensureBackgroundModels()).toBe(path);
      expect(commands(core.calls, "download_file").map((c) => c.args)).toEqual(
        fetched
          ? [{ url: `${ORIGINS.modelHub}/ggml-org/whisper-vad/resolve/main/ggml-silero-v6.2.0.bin`, path: VAD }]
          : [],
      );
      expect(runtime.logs).toEqual(logs);
    },
  );
});
