import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { fail, fakeCore, pinRuntime, type PinnedRuntime, settle, stopFakeCores } from "../testing/fakeCore";
import type { TranscriptRecord } from "../history/records";
import * as backend from ".";

let runtime: PinnedRuntime;
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  runtime = pinRuntime();
});
afterEach(() => {
  stopFakeCores();
  runtime.restore();
  vi.useRealTimers();
});

const NOW = Date.UTC(2026, 0, 2, 3, 4, 5, 678);

describe("commands", () => {
  // Each function passes its command's arguments under their exact keys.
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["pickAudioFile", () => backend.pickAudioFile(), "pick_audio_file", {}],
    [
      "saveTextFile",
      () => backend.saveTextFile("a.txt", "hi"),
      "save_text_file",
      { req: { defaultName: "a.txt", content: "hi" } },
    ],
    ["cancelTranscription", () => backend.cancelTranscription("job-1"), "cancel_transcription", { jobId: "job-1" }],
    ["deleteModel", () => backend.deleteModel("whisper-base"), "delete_model", { id: "whisper-base" }],
    ["openModelsFolder", () => backend.openModelsFolder(), "open_models_folder", {}],
    ["releaseModels", () => backend.releaseModels(), "release_models", {}],
    ["listSummaryModels", () => backend.listSummaryModels(), "list_summary_models", {}],
    ["downloadSummaryModel", () => backend.downloadSummaryModel("q"), "download_summary_model", { id: "q" }],
    ["deleteSummaryModel", () => backend.deleteSummaryModel("q"), "delete_summary_model", { id: "q" }],
    [
      "summarize",
      () => backend.summarize({ text: "t", prompt: "p", modelId: "m" }),
      "summarize",
      { req: { text: "t", prompt: "p", modelId: "m" } },
    ],
    [
      "translateLocalBatch",
      () => backend.translateLocalBatch(["a", "b"], "German"),
      "translate_local",
      { texts: ["a", "b"], target: "German", modelId: "hy-mt1.5-1.8b" },
    ],
    [
      "setDictationHotkey",
      () => backend.setDictationHotkey("Ctrl+Shift+V", "whisper-base", "en"),
      "set_dictation_hotkey",
      { req: { hotkey: "Ctrl+Shift+V", modelId: "whisper-base", language: "en" } },
    ],
    [
      "setRewriteHotkey",
      () => backend.setRewriteHotkey("Ctrl+Shift+R", "m", "auto"),
      "set_rewrite_hotkey",
      { req: { hotkey: "Ctrl+Shift+R", modelId: "m", language: "auto" } },
    ],
    ["getSelectedText", () => backend.getSelectedText(), "get_selected_text", {}],
    ["typeText", () => backend.typeText("héllo"), "type_text", { text: "héllo" }],
    ["deleteChars", () => backend.deleteChars(3), "delete_chars", { count: 3 }],
    ["beginSignIn", () => backend.beginSignIn(), "begin_sign_in", { provider: null }],
    [
      "completeSignIn",
      () => backend.completeSignIn("orlavinth://auth/callback?code=1"),
      "complete_sign_in",
      { callbackUrl: "orlavinth://auth/callback?code=1" },
    ],
    [
      "signInWithPassword",
      () => backend.signInWithPassword("a@b.c", "pw"),
      "sign_in_with_password",
      { email: "a@b.c", password: "pw" },
    ],
    ["sendEmailCode", () => backend.sendEmailCode("a@b.c"), "send_email_code", { email: "a@b.c" }],
    [
      "verifyEmailCode",
      () => backend.verifyEmailCode("a@b.c", "123456"),
      "verify_email_code",
      { email: "a@b.c", code: "123456" },
    ],
    ["signOutAccount", () => backend.signOutAccount(), "sign_out", {}],
    ["getAccountStatus", () => backend.getAccountStatus(), "account_status", {}],
    [
      "loadModel",
      () => backend.loadModel("/m/whisper/ggml-base.bin", -1),
      "load_model",
      { modelPath: "/m/whisper/ggml-base.bin", gpuDevice: -1 },
    ],
    [
      "diarizeAudio",
      () =>
        backend.diarizeAudio("/a.wav", {
          segmentation_model: "s",
          embedding_model: "e",
          num_speakers: 0,
          device: "Auto",
        }),
      "diarize_audio",
      {
        audioPath: "/a.wav",
        options: { segmentation_model: "s", embedding_model: "e", num_speakers: 0, device: "Auto" },
      },
    ],
    [
      "speakerEmbeddings",
      () => backend.speakerEmbeddings("/a.wav", [{ start: 0, end: 1, speaker: 0 }], "wespeaker-resnet34", "CPU"),
      "speaker_embeddings",
      {
        wavPath: "/a.wav",
        spans: [{ start: 0, end: 1, speaker: 0 }],
        embeddingModel: "wespeaker-resnet34",
        device: "CPU",
      },
    ],
    [
      "downloadFile",
      () => backend.downloadFile("https://h/x", "/m/x"),
      "download_file",
      { url: "https://h/x", path: "/m/x" },
    ],
    ["getDownloadOrigins", () => backend.getDownloadOrigins(), "get_download_origins", {}],
    [
      "downloadAndExtractArchive",
      () => backend.downloadAndExtractArchive("https://h/a.tar.bz2", "/m", "a"),
      "download_and_extract_archive",
      { url: "https://h/a.tar.bz2", destFolder: "/m", extractName: "a" },
    ],
  ])("%s", async (_name, run, cmd, args) => {
    const core = fakeCore({ commands: { [cmd]: null } });
    await run();
    expect(core.calls).toEqual([{ cmd, args }]);
  });

  it("passes a command's failure through unchanged", async () => {
    fakeCore({
      commands: {
        delete_model: fail("Unknown model 'x'"),
        transcribe: fail({ code: "no_model", message: "Please load model first" }),
      },
    });
    await expect(backend.deleteModel("x")).rejects.toBe("Unknown model 'x'");
    await expect(backend.transcribe({ path: "/a.wav" })).rejects.toEqual({
      code: "no_model",
      message: "Please load model first",
    });
  });

  it("asks the core nothing in a plain browser", async () => {
    const core = fakeCore({ desktop: false });
    expect(backend.isDesktopShell()).toBe(false);
    expect(await backend.listModels()).toEqual([]);
    expect(await backend.getAudioDevices()).toEqual([]);
    expect(await backend.getGpuDevices()).toEqual([]);
    expect(await backend.getForegroundApp()).toBe("");
    expect(await backend.getAccountStatus()).toEqual({ signed_in: false, configured: false });
    expect(await backend.listHistory()).toEqual([]);
    (await backend.onDeepLink(() => {}))();
    expect(core.calls).toEqual([]);
  });

  it("swallows the failures of the GPU list and the foreground program", async () => {
    fakeCore({ commands: { get_gpu_devices: fail("failed to run nolt devices"), get_foreground_app: fail("x") } });
    expect(await backend.getGpuDevices()).toEqual([]);
    expect(await backend.getForegroundApp()).toBe("");
    expect(runtime.logs).toEqual(["warn GPU device enumeration failed: failed to run nolt devices"]);
  });
});

describe("speech models", () => {
  it("probes each model's files under the models folder, joined by '/'", async () => {
    const core = fakeCore({
      commands: { get_models_folder: "/models" },
      // Turbo only under its other file name; a probe of one SenseVoice path is refused.
      files: { "/models/whisper/ggml-model_yk1ch7bh.bin": "" },
      dirs: ["/models/sensevoice/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-int8-2025-09-09"],
    });
    core.answer("plugin:fs|exists", (args: { path: string }) =>
      args.path.endsWith("sense-voice-small")
        ? fail("forbidden path")
        : core.files.has(args.path) || core.dirs.has(args.path),
    );
    const models = await backend.listModels();
    expect(models.filter((m) => m.downloaded).map((m) => m.id)).toEqual(["whisper-turbo", "sensevoice-small"]);
    expect(models[0]).toEqual({
      id: "whisper-turbo",
      name: "Whisper Turbo",
      size_label: "1.5 GB",
      langs: "99 languages",
      backend: "whisper",
      downloaded: true,
    });
    const probed = core.callsOf("plugin:fs|exists").map((a) => a.path as string);
    expect(probed.every((p) => !p.includes("\\"))).toBe(true);
    expect(probed).toContain("/models/parakeet/sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8");
  });

  it.each<[string, Record<string, unknown>, string[], unknown]>([
    [
      "an archive model",
      { is_asr_archive_model: true, download_asr_model: null },
      ["is_asr_archive_model", "download_asr_model"],
      null,
    ],
    [
      "a Whisper file",
      { is_asr_archive_model: false, download_model: null },
      ["is_asr_archive_model", "download_model"],
      null,
    ],
    [
      "a failed archive test",
      { is_asr_archive_model: fail("x"), download_model: null },
      ["is_asr_archive_model", "download_model"],
      null,
    ],
    [
      "an archive download that fails",
      {
        is_asr_archive_model: true,
        download_asr_model: fail("error sending request"),
        download_model: fail("Unknown model"),
      },
      ["is_asr_archive_model", "download_asr_model", "download_model"],
      "error sending request",
    ],
  ])("downloads %s", async (_name, commands, called, error) => {
    const core = fakeCore({ commands });
    const result = backend.downloadModel("m");
    if (error === null) await expect(result).resolves.toBeNull();
    else await expect(result).rejects.toBe(error);
    expect(core.commands()).toEqual(called);
    expect(core.calls.every((c) => c.args.id === "m")).toBe(true);
  });
});

describe("links and translation", () => {
  it("downloads a link's audio into a temporary m4a path", async () => {
    const core = fakeCore({
      commands: {
        get_temp_path: "/tmp/o/2026-01-02T03-04-05.m4a",
        download_audio: (a: { outPath: string }) => ({ path: a.outPath, title: "Talk" }),
      },
    });
    expect(await backend.fetchLink("https://v.example/1")).toEqual({
      path: "/tmp/o/2026-01-02T03-04-05.m4a",
      title: "Talk",
    });
    expect(core.calls).toEqual([
      { cmd: "get_temp_path", args: { ext: "m4a" } },
      { cmd: "download_audio", args: { url: "https://v.example/1", outPath: "/tmp/o/2026-01-02T03-04-05.m4a" } },
    ]);
  });

  it("routes by provider: the local model gets the language's name, online providers the codes", async () => {
    const core = fakeCore({ commands: { translate_local: ["你好"], translate_text: "Bonjour" } });
    expect(await backend.translateText("Hello", "en", "zh-CN", "Hunyuan-MT (local)")).toBe("你好");
    expect(await backend.translateText("Hello", "en", "fr", "MyMemory")).toBe("Bonjour");
    core.answer("translate_local", []);
    expect(await backend.translateText("Hello", "en", "xx", "Hunyuan-MT (local)")).toBe("");
    expect(core.calls.map((c) => c.args)).toEqual([
      { texts: ["Hello"], target: "Chinese (Mandarin)", modelId: "hy-mt1.5-1.8b" },
      { req: { text: "Hello", from: "en", to: "fr", provider: "MyMemory" } },
      { texts: ["Hello"], target: "xx", modelId: "hy-mt1.5-1.8b" },
    ]);
  });
});

describe("summaries", () => {
  /** A core whose summary job streams `tokens` and ends with `end`, all before `summarize` replies. */
  function summaryCore(tokens: string[], end: { done?: string | null } | { error: string }) {
    const core = fakeCore({
      commands: {
        summarize: (a: { req: { jobId: string } }) => {
          const jobId = a.req.jobId;
          core.emit("summary:token", { jobId: "sum-7", text: "other job " });
          for (const text of tokens) core.emit("summary:token", { jobId, text });
          if ("error" in end) core.emit("summary:error", { jobId, message: end.error });
          else core.emit("summary:done", end.done === null ? { jobId } : { jobId, text: end.done });
          return jobId;
        },
      },
    });
    return core;
  }

  it("follows its own job id, also when the job ends before the reply", async () => {
    const core = summaryCore(["Key ", "points "], { done: null });
    expect(await backend.runSummaryToCompletion("text", "prompt", "qwen3-1.7b-q4km")).toBe("Key points");
    expect(core.callsOf("summarize")).toEqual([
      { req: { text: "text", prompt: "prompt", modelId: "qwen3-1.7b-q4km", jobId: `sum-ui-${NOW}` } },
    ]);
    // A second run in the same millisecond still gets an id of its own.
    await backend.runSummaryToCompletion("text", "prompt", "m");
    expect((core.callsOf("summarize")[1].req as { jobId: string }).jobId).toBe(`sum-ui-${NOW + 1}`);
  });

  it("takes the done event's text over the tokens, and fails with the error's message", async () => {
    summaryCore(["partial"], { done: "  Final.  " });
    expect(await backend.runSummaryToCompletion("t", "p", "m")).toBe("Final.");
    stopFakeCores();
    summaryCore([], { error: "Summary model 'm' is not downloaded." });
    await expect(backend.runSummaryToCompletion("t", "p", "m")).rejects.toBe("Summary model 'm' is not downloaded.");
  });

  it("summarises a saved transcript with the default prompt when given blanks", async () => {
    const core = summaryCore([], { done: "Summary." });
    const record = transcript({ segments: [segment("a", "Hello"), segment("b", "world")] });
    await backend.saveTranscript(record);
    const updated = await backend.summarizeTranscript(record.id, "m", "   ");
    expect(core.callsOf("summarize")[0].req).toMatchObject({
      text: "Hello world",
      prompt: backend.DEFAULT_SUMMARY_PROMPT,
    });
    expect(updated).toEqual({ ...record, summarized: true, summary: "Summary." });
    expect(await backend.getTranscript(record.id)).toEqual(updated);
  });

  it.each<[string, { done?: string } | { error: string } | "never", string, string[]]>([
    ["a cleaned text, trimmed", { done: " Clean text. " }, "Clean text.", []],
    ["blanks", { done: "   " }, "um raw text", []],
    ["a failure", { error: "boom" }, "um raw text", ["warn dictation cleanup failed — typing raw text: boom"]],
    [
      "no answer in 60 s",
      "never",
      "um raw text",
      ["warn dictation cleanup failed — typing raw text: cleanup timed out"],
    ],
  ])("dictation clean-up given %s", async (_name, end, expected, logs) => {
    vi.useFakeTimers();
    if (end === "never") fakeCore({ commands: { summarize: (a: { req: { jobId: string } }) => a.req.jobId } });
    else summaryCore([], end);
    const cleaned = backend.cleanDictationText("um raw text", "m", "");
    await runtime.advance(backend.CLEANUP_TIMEOUT_MS);
    expect(await cleaned).toBe(expected);
    expect(runtime.logs).toEqual(logs);
  });
});

describe("session files and the notes vault", () => {
  it("writes a Markdown note named after the title, characters replaced one by one", async () => {
    const core = fakeCore();
    const record = transcript({ title: "a/b:c", segments: [segment("s", "Hi")] });
    expect(await backend.exportToObsidian(record, "/vault//")).toBe("/vault/Orlavinth/a_b_c.md");
    expect(core.files.get("/vault/Orlavinth/a_b_c.md")).toContain('title: "a/b:c"\n');
    expect(core.dirs.has("/vault/Orlavinth")).toBe(true);
    expect(await backend.exportToObsidian({ ...record, title: "" }, "C:\\Notes\\")).toBe(
      "C:\\Notes/Orlavinth/transcript.md",
    );
    expect(core.files.get("C:\\Notes/Orlavinth/transcript.md")).toContain("# Transcript\n");
  });

  it.each<[string, Partial<TranscriptRecord>, string | null, string | null, Record<string, string>]>([
    [
      "beside a WAV written in capitals",
      { language: "German", segments: [segment("a", " Hallo "), segment("b", "  ")] },
      "/rec/Live_1.WAV",
      "/rec/Live_1",
      { "/rec/Live_1_de.txt": "Hallo\n" },
    ],
    [
      "in the recording folder, with the translation",
      {
        source: "record",
        language: "Auto Detect",
        targetLanguage: "Chinese (Mandarin)",
        segments: [segment("a", "One", " Eins "), segment("b", "Two", null)],
      },
      null,
      "/docs/Orlavinth/Recording_2026-01-02T03-04-05",
      {
        "/docs/Orlavinth/Recording_2026-01-02T03-04-05_en.txt": "One\nTwo\n",
        "/docs/Orlavinth/Recording_2026-01-02T03-04-05_zh.txt": "One\nEins\n\nTwo\n",
      },
    ],
    ["nothing for blank segments", { segments: [segment("a", " ")] }, "/rec/x.wav", "/rec/x", {}],
  ])("session files %s", async (_name, fields, wavPath, base, files) => {
    const core = fakeCore({ commands: { get_default_recording_path: "/docs/Orlavinth" } });
    const record = transcript({ source: "live", createdAt: "2026-01-02T03:04:05.678Z", ...fields });
    expect(await backend.exportLiveSessionFiles(record, wavPath)).toBe(base);
    expect(Object.fromEntries(core.files)).toEqual(files);
  });

  it("a session file that cannot be written gives null; the summary file beside it", async () => {
    const core = fakeCore({ commands: { "plugin:fs|write_text_file": fail("Permission denied") } });
    expect(await backend.exportLiveSessionFiles(transcript({ segments: [segment("a", "x")] }), "/r/a.wav")).toBeNull();
    await backend.writeSessionSummaryFile("/r/a", "  sum  ");
    expect(runtime.logs).toEqual([
      "warn could not export session files: Permission denied",
      "warn could not write summary file: Permission denied",
    ]);
    core.answer("plugin:fs|write_text_file", null);
    await backend.writeSessionSummaryFile("/r/a", "  ");
    await backend.writeSessionSummaryFile("/r/a", " sum ");
    expect(core.callsOf("plugin:fs|write_text_file").slice(2)).toEqual([{ path: "/r/a_summary.txt", data: "sum\n" }]);
  });
});

describe("history through the backend", () => {
  it("renames, stars, filters and deletes", async () => {
    fakeCore();
    await backend.saveTranscript(
      transcript({ id: "a", title: "Weekly meeting", createdAt: "2026-01-01T00:00:00.000Z" }),
    );
    await backend.saveTranscript(transcript({ id: "b", title: "Voice note", createdAt: "2026-01-02T00:00:00.000Z" }));
    expect((await backend.renameTranscript("b", "  ")).title).toBe("  ");
    expect((await backend.toggleFavorite("a")).favorite).toBe(true);
    expect((await backend.listHistory()).map((e) => e.id)).toEqual(["b", "a"]);
    expect((await backend.listHistory({ query: "MEET" })).map((e) => e.id)).toEqual(["a"]);
    expect((await backend.listHistory({ favoritesOnly: true })).map((e) => e.id)).toEqual(["a"]);
    await backend.deleteTranscript("a");
    await expect(backend.getTranscript("a")).rejects.toThrow("Transcript not found");
  });
});

describe("events", () => {
  it("hands handlers the payload and stops at unsubscribe", async () => {
    const core = fakeCore();
    const seen: unknown[] = [];
    const off = await backend.onEvent("model:progress", (p) => seen.push(p));
    const links: string[] = [];
    const offLink = await backend.onDeepLink((url) => links.push(url));
    core.emit("model:progress", { id: "a", received: 1, total: 2, progress: 0.5 });
    core.emit("deep-link", "orlavinth://auth/callback?code=x");
    off();
    offLink();
    core.emit("model:progress", { id: "b", received: 1, total: 2, progress: 0.5 });
    await settle();
    expect(seen).toEqual([{ id: "a", received: 1, total: 2, progress: 0.5 }]);
    expect(links).toEqual(["orlavinth://auth/callback?code=x"]);
  });
});

function segment(id: string, text: string, translation: string | null = null) {
  return { id, start: 0, end: 1, text, translation, speaker: null };
}

function transcript(fields: Partial<TranscriptRecord> = {}): TranscriptRecord {
  return {
    id: "job-1",
    source: "file",
    title: "Talk",
    createdAt: "2026-01-02T03:04:05.678Z",
    durationSecs: 1,
    language: null,
    asrModel: "whisper-base",
    translated: false,
    targetLanguage: null,
    summarized: false,
    summary: null,
    mediaPath: "/a.wav",
    diarized: false,
    speakerCount: null,
    favorite: false,
    segments: [],
    ...fields,
  };
}
