import "fake-indexeddb/auto";
import { emitEvent, saveTranscript, type FileJobOptions } from "../../backend";
import { useAppPreferences } from "../../stores/appPreferences";
import { useLiveTranscript } from "../../stores/liveTranscript";
import { useUiPreferences } from "../../stores/uiPreferences";
import { fakeCore, pinRuntime, settle, stopFakeCores, type FakeCore, type PinnedRuntime } from "../../testing/fakeCore";
import { freshState, record } from "../../testing/screens";
import {
  isMedia,
  PROCESSED_KEY,
  scan,
  SCAN_INTERVAL_KEY,
  SCAN_INTERVAL_MS,
  setJobStarter,
  startWatching,
  stopWatching,
  textFileOf,
} from "./watchFolder";

// The folder as the fake core lists it: name to [size, modification time].
let folder: Map<string, [number, number]>;
let core: FakeCore;
let runtime: PinnedRuntime;
let jobs: FileJobOptions[];
// How the next jobs end, by file name: the lines saved, or a failure message.
let outcome: Record<string, string[] | { error: string }>;
let restoreStarter: () => void;

beforeEach(() => {
  freshState();
  runtime = pinRuntime();
  folder = new Map();
  jobs = [];
  outcome = {};
  core = fakeCore({
    commands: {
      "plugin:fs|read_dir": ({ path }: Record<string, unknown>) => {
        expect(path).toBe("/in/");
        return [
          ...[...folder.keys()].map((name) => ({ name, isFile: true, isDirectory: false, isSymlink: false })),
          { name: "sub.mp3", isFile: false, isDirectory: true, isSymlink: false },
        ];
      },
      "plugin:fs|stat": ({ path }: Record<string, unknown>) => {
        const [size, mtime] = folder.get(String(path).replace("/in/", "")) ?? [-1, 0];
        if (size < 0) throw new Error("gone");
        return { size, mtime, atime: null, birthtime: null, isFile: true };
      },
    },
  });
  restoreStarter = setJobStarter((options) => {
    jobs.push(options);
    const jobId = options.jobId!;
    const name = options.path.slice(options.path.lastIndexOf("/") + 1);
    const end = outcome[name] ?? [];
    setTimeout(() => {
      void (async () => {
        if (Array.isArray(end)) {
          const segments = end.map((text, i) => ({
            id: `s${i}`,
            start: i,
            end: i + 1,
            text,
            translation: null,
            speaker: null,
          }));
          await saveTranscript(record({ id: jobId, segments }));
          await emitEvent("transcribe:done", { jobId, durationSecs: end.length, transcriptId: jobId });
        } else {
          await emitEvent("transcribe:error", { jobId, message: end.error });
        }
      })();
    }, 0);
    return Promise.resolve(jobId);
  });
  useUiPreferences.getState().set("watchFolder", " /in/ ");
});

afterEach(() => {
  stopWatching();
  restoreStarter();
  runtime.restore();
  stopFakeCores();
  vi.useRealTimers();
});

// One scan to its end, with the jobs it started.
const look = async () => {
  await scan();
  await settle();
};
const taken = () => jobs.map((j) => j.path);
const warnings = () => core.emittedOf<{ message: string }>("system:warning").map((w) => w.message);

describe("watch folder", () => {
  it("takes a media file only once its size held between two scans, and writes its lines beside it", async () => {
    folder.set("talk.M4A", [100, 1]);
    folder.set("growing.wav", [10, 1]);
    folder.set("notes", [5, 1]);
    folder.set("readme.txt", [5, 1]);
    outcome["talk.M4A"] = ["  first line ", "", "second"];
    await look();
    expect(taken()).toEqual([]);
    folder.set("growing.wav", [20, 2]);
    await look();
    expect(taken()).toEqual(["/in/talk.M4A"]);
    expect(jobs[0]).toMatchObject({ source: "file", title: "talk", translate: false, diarize: false, beamSize: 5 });
    expect(core.files.get("/in/talk_en.txt")).toBe("first line\nsecond\n");
    expect(JSON.parse(localStorage.getItem(PROCESSED_KEY)!)).toEqual({ "/in/talk.M4A": "100:1" });
    expect(runtime.logs).toContain("info Watch folder: transcribed talk.M4A");

    // Handled files stay handled; the grown file is taken once it holds still.
    await look();
    expect(taken()).toEqual(["/in/talk.M4A", "/in/growing.wav"]);
    await look();
    expect(taken()).toHaveLength(2);
    // A new version of a handled file is taken again.
    folder.set("talk.M4A", [120, 3]);
    await look();
    await look();
    expect(taken()).toEqual(["/in/talk.M4A", "/in/growing.wav", "/in/talk.M4A"]);
  });

  it("gives up on a file after its second failure, warning each time", async () => {
    folder.set("bad.mp3", [7, 1]);
    outcome["bad.mp3"] = { error: "decode failed" };
    for (let i = 0; i < 5; i++) await look();
    expect(taken()).toEqual(["/in/bad.mp3", "/in/bad.mp3"]);
    expect(warnings()).toEqual([
      "Watch folder: could not transcribe bad.mp3: decode failed",
      "Watch folder: could not transcribe bad.mp3: decode failed",
    ]);
    expect(runtime.logs.filter((l) => l.startsWith("warn Watch folder: bad.mp3 failed:"))).toHaveLength(2);
    expect(JSON.parse(localStorage.getItem(PROCESSED_KEY)!)).toEqual({ "/in/bad.mp3": "7:1" });
    expect(core.files.size).toBe(0);
  });

  it("a failure that a success follows starts the count again", async () => {
    folder.set("flaky.ogg", [7, 1]);
    outcome["flaky.ogg"] = { error: "busy" };
    await look();
    await look();
    outcome["flaky.ogg"] = ["ok"];
    await look();
    folder.set("flaky.ogg", [8, 2]);
    outcome["flaky.ogg"] = { error: "busy" };
    await look();
    await look();
    await look();
    await look();
    // The success cleared the earlier failure, so the new version is given up only after two of its own.
    expect(taken()).toHaveLength(4);
    expect(warnings()).toHaveLength(3);
  });

  it.each([
    ["Spanish", "/in/talk_es.txt"],
    ["Auto Detect", "/in/talk_en.txt"],
    ["", "/in/talk_en.txt"],
  ])("with the language %j the text goes to %s", async (language, path) => {
    useAppPreferences.setState({ language });
    folder.set("talk.mp4", [1, 1]);
    outcome["talk.mp4"] = ["hola"];
    await look();
    await look();
    expect([...core.files.keys()]).toEqual([path]);
    expect(jobs[0].language).toBe(language);
  });

  it("passes the settings on to the job", async () => {
    useUiPreferences.setState({
      beam: "3",
      computeDevice: "CPU",
      customVocab: "Orlavinth",
      wordTimestamps: true,
      vadEnabled: true,
      vadModelPath: " /m/vad.onnx ",
    });
    folder.set("a.flac", [1, 1]);
    await look();
    await look();
    expect(jobs[0].jobId).toMatch(/^watch-\d+-[0-9a-z]{6}$/);
    expect(jobs[0]).toMatchObject({
      modelId: useAppPreferences.getState().model.id,
      beamSize: 3,
      device: "CPU",
      initPrompt: "Orlavinth",
      wordTimestamps: true,
      vadModel: "/m/vad.onnx",
    });
  });

  it("does not scan while a capture records, nor without a folder", async () => {
    folder.set("a.wav", [1, 1]);
    useLiveTranscript.setState({ recording: true });
    await look();
    await look();
    expect(core.callsOf("plugin:fs|read_dir")).toHaveLength(0);
    useLiveTranscript.setState({ recording: false });
    useUiPreferences.getState().set("watchFolder", "  ");
    await look();
    expect(core.callsOf("plugin:fs|read_dir")).toHaveLength(0);
  });

  it("scans at start and every interval, and a restart forgets the sizes seen", async () => {
    vi.useFakeTimers();
    folder.set("a.wav", [1, 1]);
    startWatching();
    await settle();
    expect(core.callsOf("plugin:fs|read_dir")).toHaveLength(1);
    stopWatching();
    startWatching();
    await settle();
    // Two looks, but the second after a restart: not ready yet.
    expect(taken()).toEqual([]);
    await vi.advanceTimersByTimeAsync(SCAN_INTERVAL_MS);
    await settle();
    expect(taken()).toEqual(["/in/a.wav"]);
    stopWatching();
    await vi.advanceTimersByTimeAsync(SCAN_INTERVAL_MS * 3);
    expect(core.callsOf("plugin:fs|read_dir")).toHaveLength(3);
  });

  it.each([
    [null, SCAN_INTERVAL_MS],
    ["1500", 1500],
    [" 250 ", 250],
    ["0", SCAN_INTERVAL_MS],
    ["-1000", SCAN_INTERVAL_MS],
    ["1.5", SCAN_INTERVAL_MS],
    ["soon", SCAN_INTERVAL_MS],
  ])("with %j stored as the scan interval, scans every %d ms", async (stored, every) => {
    vi.useFakeTimers();
    if (stored !== null) localStorage.setItem(SCAN_INTERVAL_KEY, stored);
    const scans = () => core.callsOf("plugin:fs|read_dir").length;
    startWatching();
    await settle();
    expect(scans()).toBe(1);
    await vi.advanceTimersByTimeAsync(every - 1);
    expect(scans()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(every);
    expect(scans()).toBe(3);
  });
});

describe("watch folder names", () => {
  it.each([
    ["talk.mp3", true],
    ["TALK.MP4", true],
    ["a.b.opus", true],
    ["mp3", false],
    ["talk.txt", false],
    ["talk.mp3.part", false],
  ])("%s is media: %s", (name, media) => expect(isMedia(name)).toBe(media));

  it.each([
    ["/in/talk.m4a", "/in/talk_en.txt"],
    ["/in/a.b.wav", "/in/a.b_en.txt"],
    ["/in.d/noext", "/in.d/noext_en.txt"],
  ])("%s gives %s", (media, text) => expect(textFileOf(media, "en")).toBe(text));
});
