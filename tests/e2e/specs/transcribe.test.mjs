// Whisper file transcription through the real app and the real sidecar: a generated model, real speech as WAV
// and MP3, the events the main window receives, and both ways of stopping a long transcription.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { BIN_DIR, invokeInPage, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { noise } from "../lib/desktop.mjs";
import { samplesDir, until } from "../lib/screens.mjs";

// Starts a fresh record of the events this view receives.
async function recordEvents(driver) {
  await driver.executeScript(
    `window.__seen = [];
     if (!window.__recording) {
       window.__recording = true;
       window.addEventListener("orlavinth:event", (e) => window.__seen.push(JSON.parse(e.detail)));
     }`,
  );
}

const seen = (driver) => driver.executeScript("return window.__seen");

// Starts `transcribe` without waiting for its reply, which lands in window.__reply.
async function startTranscribe(driver, options) {
  await driver.executeScript(
    `const options = arguments[0];
     window.__reply = null;
     const id = Math.floor(Math.random() * 1e9);
     const onReply = (e) => {
       const r = JSON.parse(e.detail);
       if (r.id !== id) return;
       window.removeEventListener("orlavinth:reply", onReply);
       window.__reply = r;
     };
     window.addEventListener("orlavinth:reply", onReply);
     window.dispatchEvent(new CustomEvent("orlavinth:invoke",
       {detail: JSON.stringify({id, cmd: "transcribe", args: {options}})}));`,
    options,
  );
}

describe("Whisper file transcription", () => {
  let work;
  let app;
  let logDir;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-transcribe-"));
    const runtime = join(work, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    logDir = join(work, "config", "com.orlavinth.app");
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(work, "tiny.bin")]);
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(work, "base.bin"), "--shape", "base"]);
    noise(join(work, "long.wav"));
    app = await launchApp({
      env: {
        XDG_CONFIG_HOME: join(work, "config"),
        XDG_DATA_HOME: join(work, "data"),
        XDG_RUNTIME_DIR: runtime,
        TMPDIR: work,
        NOLT_LOG: "info",
      },
    });
    await switchToView(app.driver, "");
  });

  after(async () => {
    if (app) await app.quit();
    if (work) removeTree(work);
  });

  it("loads the model and transcribes real speech, relaying progress and segments to the main window", async () => {
    const { driver } = app;
    const loaded = await invokeInPage(driver, "load_model", { modelPath: join(work, "tiny.bin"), gpuDevice: 0 });
    assert.equal(loaded.ok, true, JSON.stringify(loaded));
    assert.equal(loaded.value, join(work, "tiny.bin"));

    for (const name of ["jfk.wav", "jfk.mp3"]) {
      await switchToView(driver, "dictation");
      await recordEvents(driver);
      await switchToView(driver, "");
      await recordEvents(driver);
      const options = { path: join(samplesDir(), name), lang: "en", translate: false, beam_size: 5 };
      const reply = await invokeInPage(driver, "transcribe", { options });
      assert.equal(reply.ok, true, JSON.stringify(reply));
      assert.deepEqual(reply.value.segments, [{ start: 0, stop: 100, text: "Hello" }], name);
      assert.equal(typeof reply.value.processing_time_sec, "number");

      const events = (await seen(driver)).filter((m) => ["transcribe_progress", "new_segment"].includes(m.event));
      // Each progress step arrives twice (task-bar helper, then the command itself); segments between them.
      const steps = events.filter((m) => m.event === "transcribe_progress").map((m) => m.payload);
      assert.ok(steps.length >= 4 && steps.length % 2 === 0, JSON.stringify(steps));
      for (let i = 0; i < steps.length; i += 2) assert.equal(steps[i], steps[i + 1]);
      assert.deepEqual(
        [...steps].sort((a, b) => a - b),
        steps,
      );
      assert.equal(steps[0], 0);
      assert.equal(steps.at(-1), 100);
      const segments = events.filter((m) => m.event === "new_segment").map((m) => m.payload);
      assert.deepEqual(segments, reply.value.segments);
      const segmentAt = events.findIndex((m) => m.event === "new_segment");
      assert.ok(segmentAt > 0 && events[segmentAt - 1].event === "transcribe_progress");

      // Another window gets the task-bar helper's progress but never a segment: by its last step, which follows
      // the segments, one would have come.
      await switchToView(driver, "dictation");
      const other = await until("the last progress step in another window", async () => {
        const all = await seen(driver);
        return all.some((m) => m.event === "transcribe_progress" && m.payload === 100) ? all : null;
      });
      assert.equal(other.filter((m) => m.event === "new_segment").length, 0);
      assert.ok(other.some((m) => m.event === "transcribe_progress"));
      await switchToView(driver, "");
    }
  });

  it("stops a long transcription on abort_transcribe and on cancel_transcription", async () => {
    const { driver } = app;
    await switchToView(driver, "");
    const loaded = await invokeInPage(driver, "load_model", { modelPath: join(work, "base.bin"), gpuDevice: 0 });
    assert.equal(loaded.ok, true, JSON.stringify(loaded));

    const stops = [
      () => invokeInPage(driver, "plugin:event|emit", { event: "abort_transcribe", payload: null }),
      () => invokeInPage(driver, "cancel_transcription", { jobId: "any" }),
    ];
    for (const [n, stop] of stops.entries()) {
      await recordEvents(driver);
      await startTranscribe(driver, { path: join(work, "long.wav") });
      await until("the first progress step", async () =>
        (await seen(driver)).some((m) => m.event === "transcribe_progress"),
      );
      const stopped = await stop();
      assert.equal(stopped.ok, true, JSON.stringify(stopped));
      const reply = await until("the reply", () => driver.executeScript("return window.__reply"));
      assert.equal(reply.ok, true, JSON.stringify(reply));
      assert.ok(Array.isArray(reply.value.segments));

      // The sidecar saw the connection go and stopped its inference (its own log line, relayed into ours).
      await until("the sidecar's abort", () => {
        if (!existsSync(logDir)) return false;
        const text = readdirSync(logDir)
          .filter((f) => f.startsWith("log_"))
          .map((f) => readFileSync(join(logDir, f), "utf8"))
          .join("");
        return (text.match(/transcription aborted at/g) ?? []).length >= n + 1;
      });
    }
  });
});
