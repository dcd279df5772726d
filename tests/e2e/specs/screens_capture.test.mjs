// The Record and Live screens and the floating live window in the real windows: espeak-ng speech played into a
// null sink of the test desktop's PulseAudio is captured by loopback (Live) or through a virtual microphone on
// that sink's monitor (Record), recognised by the real nolt with a generated Whisper model, saved to History with
// its audio, and summarised by a generated language model that always answers the same words. A stopped session
// stays whole when Start is pressed again while it ends, which the test makes last by holding nolt still.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { BIN_DIR, invokeInPage, launchApp, runningApps, switchToView, removeTree } from "../lib/app.mjs";
import {
  bodyText,
  buttonText,
  byLabel,
  choose,
  click,
  openScreen,
  screenshot,
  settled,
  until,
  waitForText,
} from "../lib/screens.mjs";

// Our own sink and microphone, so that other suites playing into the shared test sink do not reach this one.
const SINK = "capture_sink";
const MIC = "capture_mic";
const ANSWER = "we agreed to ship it";

const pactl = (...args) => execFileSync("pactl", args, { encoding: "utf8" }).trim();

/** Whether a client records from the named source (the capture's stream connects a moment after it started). */
function recordingFrom(source) {
  const index = pactl("list", "short", "sources")
    .split("\n")
    .map((l) => l.split("\t"))
    .find((f) => f[1] === source)?.[0];
  return pactl("list", "short", "source-outputs")
    .split("\n")
    .some((l) => {
      const f = l.split("\t");
      return f[1] === index && f[3] === "protocol-native.c";
    });
}

/** Our microphone: a source on our sink's monitor. Gives its module's index. */
const loadMic = () =>
  pactl(
    "load-module",
    "module-remap-source",
    `master=${SINK}.monitor`,
    `source_name=${MIC}`,
    "source_properties=device.description=Capture-Mic",
  );

// The capture screen's first lines, once there are any.
const liveLines = (driver) =>
  until(
    "live lines",
    async () => {
      const texts = await lineTexts(driver, ".capture-transcript .line-original");
      return texts.length > 0 ? texts : null;
    },
    1200,
  );

// Every saved transcript of the page's history database. A look before the page has made the database finds
// nothing and leaves it for the page to make: an empty one made here would have no stores, and the page's saves
// would fail on it.
const savedTranscripts = (driver) =>
  driver.executeAsyncScript(
    `const done = arguments[0];
     const open = indexedDB.open("OrlavinthDB", 2);
     open.onupgradeneeded = () => open.transaction.abort();
     open.onsuccess = () => {
       const req = open.result.transaction("transcripts").objectStore("transcripts").getAll();
       req.onsuccess = () => { open.result.close(); done(req.result); };
       req.onerror = () => done([]);
     };
     open.onerror = () => done([]);`,
  );

/** The first saved transcript from `source` made since `since` (milliseconds since 1970), once there is one. */
const savedSince = (driver, what, source, since) =>
  until(
    what,
    async () =>
      (await savedTranscripts(driver)).find((r) => r.source === source && Date.parse(r.createdAt) >= since) ?? null,
    2400,
  );

const lineTexts = (driver, selector) =>
  driver.executeScript(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`);

describe("Record and Live screens", () => {
  let work;
  let app;
  let modules = [];
  let micModule;
  const marker = `${process.pid}-${Date.now()}`;
  const speech = () => join(work, "speech.wav");
  const play = () => execFileSync("paplay", ["-d", SINK, speech()]);

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-capture-"));
    const runtime = join(work, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    const models = join(work, "data", "Orlavinth", "models");
    mkdirSync(join(models, "whisper"), { recursive: true });
    mkdirSync(join(models, "llm"), { recursive: true });
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(work, "model.bin"), "--shape", "base"]);
    copyFileSync(join(work, "model.bin"), join(models, "whisper", "ggml-base.bin"));
    execFileSync(join(BIN_DIR, "make_tiny_gguf"), [
      join(models, "llm", "Qwen3-1.7B-Q4_K_M.gguf"),
      "--script",
      ANSWER.split(" ").join(","),
      "--min-bytes",
      "1100000",
    ]);
    execFileSync("espeak-ng", ["-w", speech(), "Hello there, this is a live transcription test."]);
    modules.push(
      pactl(
        "load-module",
        "module-null-sink",
        `sink_name=${SINK}`,
        "rate=48000",
        "channels=2",
        "sink_properties=device.description=Capture-Sink",
      ),
    );
    micModule = loadMic();
    modules.push(micModule);
    app = await launchApp({
      env: {
        ORLAVINTH_TEST_HOOKS: "1",
        ORLAVINTH_E2E_RUN: marker,
        XDG_CONFIG_HOME: join(work, "config"),
        XDG_DATA_HOME: join(work, "data"),
        XDG_RUNTIME_DIR: runtime,
        TMPDIR: work,
      },
    });
    await switchToView(app.driver, "");
  });

  after(async () => {
    if (app) await app.quit();
    for (const m of modules.reverse()) pactl("unload-module", m);
    if (work && !process.env.KEEP_WORK) removeTree(work);
  });

  /** Plays the speech into our sink over and over until the returned function is called. */
  function speakOnRepeat() {
    let player;
    let stopped = false;
    const next = () => {
      if (stopped) return;
      player = spawn("paplay", ["-d", SINK, speech()], { stdio: "ignore" });
      player.once("exit", next);
    };
    next();
    return () => {
      stopped = true;
      player.kill();
    };
  }

  /** The audio chunks the live capture has handed to the recogniser and not had back yet. */
  const chunkFiles = () =>
    readdirSync(work, { recursive: true }).filter((p) => String(p).split("/").at(-1).startsWith("live_chunk_"));

  /** The listed name of one of our PulseAudio devices. */
  async function deviceName(prefix) {
    const reply = await invokeInPage(app.driver, "get_audio_devices");
    const found = reply.value.find((d) => d.name.startsWith(prefix));
    assert.ok(found, JSON.stringify(reply.value));
    return found.name;
  }

  /** The Live screen, capturing our sink. */
  async function openLive() {
    const { driver } = app;
    await openScreen(driver, "Live Audio");
    const sink = await deviceName("Capture-Sink");
    await choose(driver, "System audio source", sink);
    await until("the chosen source", async () =>
      (await driver.findElement(byLabel("System audio source")).getText()).includes(sink),
    );
  }

  /** The Record screen, recording our microphone. */
  async function openRecord() {
    const { driver } = app;
    await openScreen(driver, "Record");
    await waitForText(driver, "Press record to capture audio");
    const mic = await deviceName("Capture-Mic");
    await choose(driver, "Microphone", mic);
    await until("the chosen microphone", async () =>
      (await driver.findElement(byLabel("Microphone")).getText()).includes(mic),
    );
  }

  it("shows live speech in the Live screen and the floating window, saves it with its audio and summarises it", async () => {
    const { driver } = app;
    await openLive();
    await screenshot(driver, "live-idle-light");

    await click(driver, byLabel("Pop out"));
    await switchToView(driver, "pip");
    await waitForText(driver, "Waiting for live transcription…");
    await switchToView(driver, "");

    await click(driver, byLabel("Start capture"));
    await waitForText(driver, "Capturing system audio", 1200);
    await until("the capture's stream", () => recordingFrom(`${SINK}.monitor`));
    play();
    const lines = await liveLines(driver);
    assert.ok(
      lines.every((t) => t.trim() !== ""),
      JSON.stringify(lines),
    );
    await screenshot(driver, "live-recording-light");

    await switchToView(driver, "pip");
    const floating = await until("lines in the floating window", async () => {
      const texts = await lineTexts(driver, ".pipw-line .pipw-text");
      return texts.length > 0 ? texts : null;
    });
    assert.equal(floating[0].trim(), lines[0].trim());
    await screenshot(driver, "pip-light");
    await switchToView(driver, "");

    await click(driver, byLabel("Stop transcription"));
    await waitForText(driver, "Finished", 1200);
    const record = await until(
      "the saved session with its summary, action items and decisions",
      async () => {
        const all = await savedTranscripts(driver);
        const live = all.find((r) => r.source === "live");
        return live && live.summary?.includes("## Decisions") ? live : null;
      },
      2400,
    );
    assert.equal(record.summary, `${ANSWER}\n\n## Action Items\n${ANSWER}\n\n## Decisions\n${ANSWER}`);
    assert.ok(record.segments.length >= lines.length);
    assert.match(record.title, /^Live capture — /);
    assert.ok(record.mediaPath && existsSync(record.mediaPath), record.mediaPath);
    const base = record.mediaPath.slice(0, -".wav".length);
    await until(
      "the summary file",
      () => existsSync(`${base}_summary.txt`) && readFileSync(`${base}_summary.txt`, "utf8").includes("## Decisions"),
    );
    assert.ok(readFileSync(`${base}_en.txt`, "utf8").length > 0);

    await click(driver, buttonText("AI Summary"));
    await waitForText(driver, "## Action Items");
    await screenshot(driver, "live-summary-light");
    await click(driver, buttonText("Transcript"));

    await openScreen(driver, "History");
    await waitForText(driver, "Live capture");
  });

  it("keeps a stopped live session whole when Start is pressed three times while it ends", async () => {
    const { driver } = app;
    await openLive();
    await click(driver, byLabel("Start capture"));
    await waitForText(driver, "Capturing system audio", 1200);
    await until("the capture's stream", () => recordingFrom(`${SINK}.monitor`));
    const quiet = speakOnRepeat();
    let sidecar = null;
    try {
      const lines = await liveLines(driver);
      // The recogniser is held still between two chunks and the next chunk is sent to it: the stopped session then
      // cannot end before the presses, however slowly they come.
      const [pid] = runningApps(marker);
      const nolt = Number(execFileSync("pgrep", ["-P", pid, "-x", "nolt"], { encoding: "utf8" }).trim());
      await until(
        "a moment between two chunks",
        () => {
          if (chunkFiles().length > 0) return false;
          process.kill(nolt, "SIGSTOP");
          sidecar = nolt;
          return true;
        },
        2400,
      );
      await until("a chunk waiting for the recogniser", () => chunkFiles().length > 0, 2400);
      const stoppedAt = Date.now();
      await click(driver, byLabel("Stop transcription"));
      // As fast as the driver sends them, whatever the button shows meanwhile.
      const button = await driver.findElement(By.css(".rec-btn"));
      await driver.actions().click(button).click(button).click(button).perform();
      assert.equal(await button.getAttribute("aria-label"), "Transcribing the recording…");
      assert.match(await bodyText(driver), /Transcribing…/);
      process.kill(sidecar, "SIGCONT");
      sidecar = null;

      await waitForText(driver, "Finished", 2400);
      assert.equal(await button.getAttribute("aria-label"), "Start capture");
      assert.ok(!recordingFrom(`${SINK}.monitor`));
      const record = await savedSince(driver, "the stopped session in History", "live", stoppedAt);
      const texts = record.segments.map((s) => s.text.trim());
      assert.deepEqual(
        texts.slice(0, lines.length),
        lines.map((t) => t.trim()),
      );
      assert.deepEqual(
        (await lineTexts(driver, ".capture-transcript .line-original")).map((t) => t.trim()),
        texts,
      );
      assert.ok(record.mediaPath && existsSync(record.mediaPath), record.mediaPath);
      const base = record.mediaPath.slice(0, -".wav".length);
      const transcript = `${texts.filter((t) => t !== "").join("\n")}\n`;
      await until("the transcript file", () => readFileSync(`${base}_en.txt`, "utf8") === transcript);
      await until(
        "the summary file",
        () => existsSync(`${base}_summary.txt`) && readFileSync(`${base}_summary.txt`, "utf8").includes("## Decisions"),
        2400,
      );
      const saved = (await savedTranscripts(driver)).filter((r) => Date.parse(r.createdAt) >= stoppedAt);
      assert.equal(saved.length, 1);
    } finally {
      if (sidecar) process.kill(sidecar, "SIGCONT");
      quiet();
    }
  });

  it("transcribes a microphone recording after Stop and saves it as a recording", async () => {
    const { driver } = app;
    await openRecord();
    await screenshot(driver, "record-idle-light");
    await click(driver, byLabel("Start recording"));
    await waitForText(driver, "The transcript is generated when you stop the recording.", 1200);
    await until("the recording's stream", () => recordingFrom(MIC));
    play();
    await screenshot(driver, "record-recording-light");
    await click(driver, byLabel("Stop transcription"));
    const record = await until(
      "the saved recording",
      async () => (await savedTranscripts(driver)).find((r) => r.source === "record") ?? null,
      2400,
    );
    assert.ok(record.segments.length > 0);
    assert.match(record.title, /^Recording — /);
    assert.ok(record.mediaPath && existsSync(record.mediaPath), record.mediaPath);
    await waitForText(driver, "Finished");
    const shown = await lineTexts(driver, ".capture-transcript .line-original");
    assert.deepEqual(
      shown.map((t) => t.trim()),
      record.segments.map((s) => s.text.trim()),
    );
    await screenshot(driver, "record-finished-light");
    // The automatic summary still belongs to this session: the next screen starts afresh only once it is done.
    await until(
      "the recording's summary",
      async () =>
        (await savedTranscripts(driver)).find((r) => r.source === "record" && r.summary?.includes("## Decisions")) ??
        null,
      2400,
    );
  });

  it("leaves no audio file and no History entry behind for a Live session in which nothing played", async () => {
    const { driver } = app;
    const folder = (await invokeInPage(driver, "get_default_recording_path")).value;
    const files = () => (existsSync(folder) ? readdirSync(folder).sort() : []);
    const kept = files();
    const startedAt = Date.now();
    await openLive();
    await click(driver, byLabel("Start capture"));
    await waitForText(driver, "Capturing system audio", 1200);
    await until("the capture's stream", () => recordingFrom(`${SINK}.monitor`));
    // The idle sink's monitor hands the capture its silence for two ticks of the screen's clock.
    const clock = async () => {
      const [m, s] = (await driver.findElement(By.css(".recorder-clock")).getText()).split(":").map(Number);
      return m * 60 + s;
    };
    const from = await clock();
    await until("two seconds of silence", async () => (await clock()) >= from + 2, 1200);
    await click(driver, byLabel("Stop transcription"));
    // Once the button is back, the stopped session has handed over its audio, or none.
    await until(
      "the session's end",
      async () => (await driver.findElement(By.css(".rec-btn")).getAttribute("aria-label")) === "Start capture",
      2400,
    );
    await waitForText(driver, "Finished");
    assert.deepEqual(files(), kept);
    assert.deepEqual(
      (await savedTranscripts(driver)).filter((r) => Date.parse(r.createdAt) >= startedAt),
      [],
    );
  });

  it("finishes and saves a recording whose microphone goes away mid-recording, and says what happened", async () => {
    const { driver } = app;
    const startedAt = Date.now();
    await openRecord();
    await click(driver, byLabel("Start recording"));
    await waitForText(driver, "The transcript is generated when you stop the recording.", 1200);
    await until("the recording's stream", () => recordingFrom(MIC));
    play();
    // The microphone's module is unloaded under the running capture, as when the audio server goes away; nobody
    // presses Stop.
    const at = modules.indexOf(micModule);
    pactl("unload-module", micModule);
    try {
      const record = await savedSince(driver, "the recording in History", "record", startedAt);
      assert.ok(record.segments.length > 0, JSON.stringify(record));
      const folder = (await invokeInPage(driver, "get_default_recording_path")).value;
      assert.ok(record.mediaPath?.startsWith(`${folder}/Recording_`), record.mediaPath);
      assert.ok(existsSync(record.mediaPath), record.mediaPath);
      const base = record.mediaPath.slice(0, -".wav".length);
      await until("the transcript file", () => existsSync(`${base}_en.txt`));
      await waitForText(driver, "Finished", 1200);
      assert.match(await bodyText(driver), /Audio capture stopped: /);
      assert.doesNotMatch(await bodyText(driver), /could not be saved/);
      // Its automatic summary belongs to this session too: the next screen starts afresh only once it is done.
      await until(
        "the recording's summary",
        async () =>
          (await savedTranscripts(driver)).find(
            (r) => r.mediaPath === record.mediaPath && r.summary?.includes("## Decisions"),
          ) ?? null,
        2400,
      );
      await screenshot(driver, "record-input-lost-light");
    } finally {
      micModule = loadMic();
      modules[at] = micModule;
    }
  });

  it("shows the capture screens and the floating window in the dark palette", async () => {
    const { driver } = app;
    await click(driver, byLabel("Toggle appearance"));
    await until(
      "the dark palette",
      async () => (await driver.executeScript("return document.documentElement.dataset.appearance")) === "dark",
    );
    await screenshot(driver, "record-dark");
    await openScreen(driver, "Live Audio");
    await waitForText(driver, "Start capture to transcribe system audio live");
    await settled(driver);
    await screenshot(driver, "live-dark");
    await switchToView(driver, "pip");
    await until(
      "the floating window's dark palette",
      async () => (await driver.findElement(By.css("main")).getAttribute("data-theme")) === "dark",
    );
    await screenshot(driver, "pip-dark");
    await switchToView(driver, "");
    await click(driver, byLabel("Toggle appearance"));
    assert.ok((await bodyText(driver)).length > 0);
  });
});
