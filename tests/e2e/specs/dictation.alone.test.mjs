// Dictation and rewrite through the real windows: the global hot keys pressed on the X server, speech played
// into a virtual microphone, the real sidecar with a generated Whisper model that always hears "Hello comma world
// period", a generated language model programmed to answer, and another program's text field typed into.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { BIN_DIR, invokeInPage, launchApp, logEntries, switchToView, removeTree } from "../lib/app.mjs";
import { firstFile, play, pressKeys, speech, TextField, virtualMicrophone } from "../lib/desktop.mjs";
import { screenshot, until } from "../lib/screens.mjs";

const DICTATION_KEY = "ctrl+shift+v";
const REWRITE_KEY = "ctrl+shift+r";
const LLM_FILES = {
  answers: "Qwen3-0.6B-Q8_0.gguf",
  blanks: "Qwen3-1.7B-Q4_K_M.gguf",
  broken: "Qwen3-4B-Q4_K_M.gguf",
  translator: "HY-MT1.5-1.8B-Q4_K_M.gguf",
};
// Tries and pause of the waits on recognition: a loaded machine recognises a line in minutes, and a stopped session
// ends within the core's own bound (two recognitions of at most three minutes each).
const RECOGNITION = [9000, 50];

// Records, in the page of the current view, the events it hears and the pill's labels as they appear.
const RECORDER = `
  window.__seen = [];
  window.__pill = [];
  if (!window.__recording) {
    window.__recording = true;
    window.addEventListener("orlavinth:event", (e) => window.__seen.push(JSON.parse(e.detail)));
    new MutationObserver(() => {
      const label = document.querySelector(".dict-pill")?.textContent ?? "";
      if (window.__pill.at(-1) !== label) window.__pill.push(label);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  }`;

describe("dictation and rewrite", () => {
  let work;
  let app;
  let field;
  let removeMicrophone;
  const models = () => join(work, "data", "Orlavinth", "models");
  const llm = (name) => join(models(), "llm", LLM_FILES[name]);
  const temp = () => join(work, "tmp");

  const inMain = async () => switchToView(app.driver, "");
  const inPill = async () => switchToView(app.driver, "dictation");
  const record = async () => {
    await inPill();
    await app.driver.executeScript(RECORDER);
    await inMain();
    await app.driver.executeScript(RECORDER);
  };
  const events = async (name) => {
    await inMain();
    const seen = await app.driver.executeScript("return window.__seen");
    return name ? seen.filter((e) => e.event === name).map((e) => e.payload) : seen;
  };
  const pillLabels = async () => {
    await inPill();
    return app.driver.executeScript("return window.__pill");
  };
  const waitForPill = (label) =>
    until(`the pill to read ${JSON.stringify(label)}`, async () => (await pillLabels()).includes(label), 600, 100);
  const pillVisible = async () => {
    await inMain();
    const reply = await invokeInPage(app.driver, "plugin:window|is_visible", { label: "dict" });
    return reply.value;
  };

  // Stored, then the main page loaded again, which reads its preferences at start.
  async function setUiPreference(key, value) {
    await inMain();
    const reloadedAt = Date.now();
    await app.driver.executeScript(
      `const [key, value] = arguments;
       const stored = JSON.parse(localStorage.getItem("orlavinth.ui.preferences.v1") || "{}");
       localStorage.setItem("orlavinth.ui.preferences.v1", JSON.stringify({ ...stored, [key]: value }));
       window.__reloading = true;
       location.reload();`,
      key,
      value,
    );
    await shellReady(reloadedAt);
  }

  async function shellReady(since) {
    await inMain();
    await until("the installed model", async () =>
      app.driver.executeScript(
        `return !window.__reloading && document.readyState === "complete" &&
           (JSON.parse(localStorage.getItem("orlavinth.app.preferences.v1") || "{}").model || {}).id === "whisper-tiny"`,
      ),
    );
    // The hot keys are registered right after, by the page started since: the core logs each registration.
    await until("the hot keys", () =>
      ["dictation:toggle", "rewrite:toggle"].every((event) =>
        logEntries(join(work, "config")).some(
          (e) =>
            e.fields?.message === "hotkey registered" && e.fields.event === event && Date.parse(e.timestamp) >= since,
        ),
      ),
    );
  }

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-dictation-"));
    const runtime = join(work, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    mkdirSync(temp());
    mkdirSync(join(models(), "whisper"), { recursive: true });
    mkdirSync(join(models(), "llm"), { recursive: true });
    // The base shape decodes at a real model's speed, so a line is still being recognised at the second press.
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [
      join(models(), "whisper", "ggml-tiny.bin"),
      "--shape",
      "base",
      ...[" Hello", " comma", " world", " period"].flatMap((w) => ["--word", w]),
    ]);
    const gguf = (name, ...args) =>
      execFileSync(join(BIN_DIR, "make_tiny_gguf"), [llm(name), "--min-bytes", "1100000", ...args]);
    gguf("answers", "--script", "Bonjour,le,monde");
    speech("Hello, this is a test of dictation.", join(work, "phrase.wav"));

    removeMicrophone = virtualMicrophone();
    const launchedAt = Date.now();
    app = await launchApp({
      env: {
        XDG_CONFIG_HOME: join(work, "config"),
        XDG_DATA_HOME: join(work, "data"),
        XDG_RUNTIME_DIR: runtime,
        TMPDIR: temp(),
      },
    });
    await shellReady(launchedAt);
    field = await TextField.start();
  });

  after(async () => {
    await field?.stop();
    if (app) await app.quit();
    removeMicrophone?.();
    if (work) removeTree(work);
  });

  /**
   * One dictation: the first press, silence, the phrase played; the second press comes as soon as the phrase's
   * first chunk is being recognised, so its line arrives after the stop. Resolves with the events of the main
   * window once the dictation is idle again.
   */
  async function dictate({ screenshotAs = null } = {}) {
    await field.setText("");
    field.activate();
    await record();
    pressKeys(DICTATION_KEY);
    await waitForPill("Listening");
    assert.equal(await pillVisible(), true);
    if (screenshotAs) {
      await inPill();
      await screenshot(app.driver, screenshotAs);
      // Centred on the 1920 × 1080 screen, 48 units above its bottom edge.
      await inMain();
      const at = await invokeInPage(app.driver, "plugin:window|outer_position", { label: "dict" });
      assert.deepEqual(at.value, { x: 790, y: 960 }, JSON.stringify(at));
    }
    // Silence is not recognised: the first chunk sent for recognition holds the speech.
    const playing = play(join(work, "phrase.wav"));
    await firstFile(temp(), "live_chunk_");
    pressKeys(DICTATION_KEY);
    await playing;
    // Idle comes after the typing; the line recognised after the stop may take long to come.
    await until(
      "the dictation to end",
      async () => (await events("dictation:state")).at(-1)?.state === "idle",
      ...RECOGNITION,
    );
    assert.equal(await field.waitForText("Hello, world."), "Hello, world.");
    return (await events()).filter((e) => ["capture:state", "transcript:final", "dictation:state"].includes(e.event));
  }

  const assertLineAfterStop = (seen) => {
    const stoppedAt = seen.findIndex((e) => e.event === "capture:state" && e.payload.state === "stopped");
    const lineAt = seen.findIndex((e) => e.event === "transcript:final");
    assert.ok(stoppedAt >= 0 && lineAt > stoppedAt, `the line came after the stop: ${JSON.stringify(seen)}`);
  };

  it("types what was said into the focused program, the phrase recognised after the second press included", async () => {
    const seen = await dictate({ screenshotAs: "dictation-pill-listening" });
    assertLineAfterStop(seen);
    assert.deepEqual(
      seen.filter((e) => e.event === "dictation:state").map((e) => e.payload.state),
      ["listening", "transcribing", "idle"],
    );
    assert.deepEqual(await pillLabels(), ["Listening", ""]);
    assert.equal(await pillVisible(), false);

    // Saved in the history with its audio.
    await inMain();
    const saved = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       const open = indexedDB.open("OrlavinthDB");
       open.onsuccess = () => {
         const req = open.result.transaction("transcripts").objectStore("transcripts").getAll();
         req.onsuccess = () => { open.result.close(); done(req.result.filter((r) => r.source === "dictation")); };
       };`,
    );
    assert.equal(saved.length, 1);
    assert.deepEqual(
      saved[0].segments.map((s) => s.text),
      ["Hello, world."],
    );
    assert.ok(saved[0].mediaPath && existsSync(saved[0].mediaPath), saved[0].mediaPath);
  });

  it("types the last phrase also when no audio is kept, so the stop returns at once", async () => {
    await setUiPreference("saveDictationHistory", false);
    try {
      assertLineAfterStop(await dictate());
    } finally {
      await setUiPreference("saveDictationHistory", true);
    }
  });

  /** One rewrite: select, press, say the instruction (unless `silent`), press again. */
  async function rewrite({ text = "Hello world", select = true, silent = false } = {}) {
    await field.setText(text);
    if (select) await field.selectAll();
    field.activate();
    await record();
    pressKeys(REWRITE_KEY);
    await until("the rewrite to start", async () => (await events("rewrite:state")).length > 0);
    const failed = async () => (await events("rewrite:state")).at(-1).state === "error";
    if (silent) {
      // The second press counts once the microphone runs.
      await until(
        "the microphone to start",
        async () => (await failed()) || (await events("capture:state")).some((p) => p.state === "recording"),
      );
    } else {
      await play(join(work, "phrase.wav"));
      await until(
        "a recognised line",
        async () => (await failed()) || (await events("transcript:final")).length > 0,
        ...RECOGNITION,
      );
    }
    if (await failed()) return;
    pressKeys(REWRITE_KEY);
    await until(
      "the rewrite to end",
      async () => ["idle", "error"].includes((await events("rewrite:state")).at(-1).state),
      ...RECOGNITION,
    );
  }
  const lastRewriteState = async () => (await events("rewrite:state")).at(-1);

  it("replaces the selection by the language model's answer to the spoken instruction", async () => {
    await rewrite();
    assert.equal(await field.waitForText("Bonjour le monde"), "Bonjour le monde");
    assert.deepEqual(
      (await events("rewrite:state")).map((p) => p.state),
      ["listening", "working", "idle"],
    );
    const labels = await pillLabels();
    assert.ok(labels.includes("Rewrite — listening") && labels.includes("Rewriting…"), JSON.stringify(labels));
  });

  // Each message in its situation; the text stays as it was.
  const situations = [
    ["Select some text first", { select: false }, () => {}],
    [
      // Another capture holds the core's one live session.
      "Could not start the microphone",
      {},
      async () => {
        await inMain();
        const [mic] = (await invokeInPage(app.driver, "get_audio_devices")).value.filter((d) => d.isInput);
        const reply = await invokeInPage(app.driver, "start_live_transcription", {
          device: mic,
          translate: false,
          liveTranscribe: false,
          sessionTag: "elsewhere",
        });
        assert.equal(reply.ok, true, JSON.stringify(reply));
      },
      async () => {
        await inMain();
        await invokeInPage(app.driver, "stop_live_transcription");
      },
    ],
    ["Say an instruction first", { silent: true }, () => {}],
    [
      "Download a summary model in Settings → AI",
      {},
      () => {
        renameSync(llm("answers"), join(work, "answers.gguf"));
        copyFileSync(join(work, "answers.gguf"), llm("translator"));
      },
      () => {
        rmSync(llm("translator"));
        renameSync(join(work, "answers.gguf"), llm("answers"));
      },
    ],
    [
      "Rewrite produced no text",
      {},
      () => {
        renameSync(llm("answers"), join(work, "answers.gguf"));
        execFileSync(join(BIN_DIR, "make_tiny_gguf"), [llm("blanks"), "--min-bytes", "1100000", "--script", "▁"]);
      },
      () => {
        rmSync(llm("blanks"));
        renameSync(join(work, "answers.gguf"), llm("answers"));
      },
    ],
    [
      "Rewrite failed — selection left unchanged",
      {},
      () => {
        renameSync(llm("answers"), join(work, "answers.gguf"));
        writeFileSync(llm("broken"), Buffer.alloc(1_200_000, 7));
      },
      () => {
        rmSync(llm("broken"));
        renameSync(join(work, "answers.gguf"), llm("answers"));
      },
    ],
  ];
  for (const [message, how, arrange, restore = () => {}] of situations) {
    it(`shows "${message}" and leaves the text as it was`, async () => {
      await arrange();
      try {
        await rewrite({ text: "Leave me", ...how });
        assert.deepEqual(await lastRewriteState(), { state: "error", message });
        await waitForPill(message);
        assert.equal(await field.text(), "Leave me");
        // The message goes by itself.
        await until("the pill to hide", async () => (await pillVisible()) === false);
      } finally {
        await restore();
      }
    });
  }
});
