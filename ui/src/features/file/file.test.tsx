import "fake-indexeddb/auto";
import { fireEvent, render, screen } from "@testing-library/react";
import { listHistory } from "../../backend";
import { fail, fakeCore, pinRuntime, stopFakeCores, type FakeCore, type PinnedRuntime } from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { until } from "../../testing/waits";
import { freshState } from "../testing/screens";
import { currentLine, jobOptions, stageText, titleFromSegments } from "./api/fileScreen";
import { FileScreen } from "./components/FileScreen";

describe("file screen rules", () => {
  it.each([
    ["downloading-model", 0.426, "Downloading model… 43%"],
    ["preparing-speakers", 0.5, "Preparing speaker models…"],
    ["diarizing", 0.95, "Detecting speakers…"],
    ["transcribing", 0.5, "Transcribing… 50%"],
    [null, 0, "Transcribing… 0%"],
  ] as const)("stage %s at %d reads %j", (stage, progress, text) => {
    expect(stageText(stage, progress)).toBe(text);
  });

  it("takes a title from the first line with words, and finds the line under the play position", () => {
    expect(titleFromSegments([{ text: "  " }, { text: " one two  three four five six seven eight nine" }])).toBe(
      "one two three four five six seven eight",
    );
    expect(titleFromSegments([{ text: " " }])).toBeNull();
    const lines = [{ start: 0 }, { start: 2 }, { start: 2 }, { start: 5 }];
    expect([currentLine(lines, 1.95), currentLine(lines, 4.8), currentLine([], 3)]).toEqual([2, 2, -1]);
  });

  it("gives the job the preferences, with a beam of 5 for unreadable text and the voice model only when enabled", () => {
    const file = { path: "/a/talk.mp3", name: "talk.mp3", source: "link" as const, title: "" };
    const app = { model: { id: "whisper-tiny" }, language: "French", translate: true, diarize: false } as never;
    const ui = {
      beam: "wide",
      computeDevice: "CPU",
      maxSpeakers: "Auto",
      segModel: "Pyannote 3.0",
      embModel: "WeSpeaker",
      customVocab: "Orlavinth",
      wordTimestamps: false,
      vadEnabled: false,
      vadModelPath: " /m/vad.bin ",
    };
    const options = jobOptions(file, app, ui);
    expect(options).toMatchObject({ modelId: "whisper-tiny", beamSize: 5, source: "link", title: "talk" });
    expect(options).not.toHaveProperty("vadModel");
    expect(jobOptions(file, app, { ...ui, vadEnabled: true, beam: "10" })).toMatchObject({
      vadModel: "/m/vad.bin",
      beamSize: 10,
    });
  });
});

describe("file screen", () => {
  let core: FakeCore;
  let runtime: PinnedRuntime;
  beforeEach(() => {
    freshState();
    runtime = pinRuntime();
  });
  afterEach(() => {
    runtime.restore();
    stopFakeCores();
  });

  function desktop(transcribe: unknown) {
    core = fakeCore({
      commands: {
        pick_audio_file: "/media/jfk.wav",
        get_models_folder: "/models",
        list_summary_models: [],
        load_model: "/models/whisper/ggml-base.bin",
        transcribe,
      },
      files: { "/models/whisper/ggml-base.bin": "" },
    });
  }

  it("transcribes the chosen file, shows its lines, saves it and opens the transcript", async () => {
    desktop(() => {
      core.emit("transcribe_progress", 50);
      core.emit("new_segment", { start: 0, stop: 150, text: "And so, my fellow Americans" });
      core.emit("new_segment", { start: 150, stop: 300, text: "ask not" });
      return { segments: [], processing_time_sec: 1 };
    });
    render(<FileScreen />);
    fireEvent.click(screen.getByRole("button", { name: /Drop audio or video here/ }));
    await until(() => expect(screen.getByText("jfk.wav")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Transcribe" }));
    await until(() => expect(useAppPreferences.getState().screen).toBe("transcript"));
    const [saved] = await listHistory();
    expect(saved).toMatchObject({ title: "jfk", source: "file", segmentCount: 2, durationSecs: 3 });
    expect(useAppPreferences.getState().activeTranscriptId).toBe(saved.id);
    expect(core.callsOf("transcribe")[0]).toMatchObject({ options: { path: "/media/jfk.wav", beam_size: 5 } });
  });

  it("shows a failed job with the hint to download the model, and keeps the options usable", async () => {
    desktop(fail("Whisper Base is not downloaded"));
    render(<FileScreen />);
    fireEvent.click(screen.getByRole("button", { name: /Drop audio or video here/ }));
    fireEvent.click(await until(() => screen.getByRole("button", { name: "Transcribe" })));
    await until(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "Whisper Base is not downloaded — open Settings → Models to download it first.",
      ),
    );
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Transcribe" }).disabled).toBe(false);
    expect(useAppPreferences.getState().screen).toBe("live");
  });

  it("takes a file handed over by the Link screen", async () => {
    desktop(null);
    useAppPreferences
      .getState()
      .setPendingFile({ path: "/tmp/x.m4a", name: "Episode 7.m4a", source: "link", title: "Episode 7" });
    render(<FileScreen />);
    await until(() => expect(screen.getByText("Episode 7.m4a")).toBeTruthy());
    expect(useAppPreferences.getState().pendingFile).toBeNull();
  });
});
