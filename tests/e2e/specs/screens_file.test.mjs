// The File screen and the Transcript view in the real window: a file chosen through the dialog, a model fetched
// from a fake hub before the job, the job's progress and lines, the saved transcript edited, played, exported and
// still edited after a restart, and translated by a fake online translator while a generated language model
// summarises it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { BIN_DIR, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { noise } from "../lib/desktop.mjs";
import {
  bodyText,
  buttonText,
  byLabel,
  choose,
  click,
  openScreen,
  readTranscript,
  samplesDir,
  screenshot,
  seedTranscripts,
  startModelHub,
  transcriptRecord,
  typeOver,
  until,
  waitForText,
} from "../lib/screens.mjs";

const SUMMARY = "we agreed to ship it";

/**
 * An online translator on 127.0.0.1 speaking Google's protocol that holds every request until `release()`, then
 * answers each text in brackets. Resolves to {origin, waiting, release, close}.
 */
async function heldTranslator() {
  const waiting = [];
  let released = false;
  const answer = (req, res) => {
    const text = new URL(req.url, "http://127.0.0.1").searchParams.get("q");
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify([[[`[${text}]`, text, null, null]]]));
  };
  const server = createServer((req, res) => (released ? answer(req, res) : waiting.push([req, res])));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    waiting: () => waiting.length,
    release() {
      released = true;
      for (const [req, res] of waiting.splice(0)) answer(req, res);
    },
    close() {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}

describe("File screen and Transcript view", () => {
  let work;
  let hub;
  let translator;
  let app;
  let env;
  const dialogs = () => join(work, "dialogs");
  const jfk = () => join(samplesDir(), "jfk.wav");
  // A minute of sound: the generated model hears one line in each 30-s window, so the last line ends at 31 s.
  const minute = () => join(work, "minute.wav");

  const start = async () => {
    app = await launchApp({ env });
    await switchToView(app.driver, "");
  };

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-screens-"));
    mkdirSync(dialogs());
    const runtime = join(work, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    noise(minute(), 60);
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(work, "model.bin"), "--shape", "base"]);
    hub = await startModelHub(readFileSync(join(work, "model.bin")));
    const llm = join(work, "data", "Orlavinth", "models", "llm");
    mkdirSync(llm, { recursive: true });
    execFileSync(join(BIN_DIR, "make_tiny_gguf"), [
      join(llm, "Qwen3-1.7B-Q4_K_M.gguf"),
      "--script",
      SUMMARY.split(" ").join(","),
      "--min-bytes",
      "1100000",
    ]);
    translator = await heldTranslator();
    env = {
      ORLAVINTH_TEST_HOOKS: "1",
      ORLAVINTH_TEST_DIALOGS: dialogs(),
      ORLAVINTH_MODEL_HUB_ORIGIN: hub.origin,
      ORLAVINTH_GOOGLE_TRANSLATE_ORIGIN: translator.origin,
      XDG_CONFIG_HOME: join(work, "config"),
      XDG_DATA_HOME: join(work, "data"),
      XDG_RUNTIME_DIR: runtime,
      TMPDIR: work,
    };
    await start();
  });

  after(async () => {
    if (app) await app.quit();
    if (hub) await hub.close();
    if (translator) await translator.close();
    if (work) removeTree(work);
  });

  it("picks a file, fetches the missing model with progress, transcribes it and opens the saved transcript", async () => {
    const { driver } = app;
    writeFileSync(join(dialogs(), "open"), minute());
    await openScreen(driver, "File");
    await screenshot(driver, "file-empty-light");
    await click(
      driver,
      buttonText("Drop audio or video hereor click to browse · MP3, WAV, M4A, MP4, MOV, FLACMP3WAVM4AMP4FLAC"),
    );
    await waitForText(driver, "minute.wav");
    await waitForText(driver, "Whisper Base");
    await screenshot(driver, "file-ready-light");

    // Every text the job card shows, however briefly.
    await driver.executeScript(
      `window.__stages = [];
       new MutationObserver(() => {
         const card = document.querySelector(".job-card");
         const text = card ? card.textContent : null;
         if (text && window.__stages.at(-1) !== text) window.__stages.push(text);
       }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
    );
    await click(driver, buttonText("Transcribe"));
    // Recognition after the download, with its own progress.
    const jobCard = () => driver.executeScript('return document.querySelector(".job-card")?.textContent ?? ""');
    const downloadSeen = () => driver.executeScript('return window.__stages.some((s) => s.startsWith("Downloading"))');
    await until(
      "recognition after the download",
      async () => (await downloadSeen()) && /^Transcribing… \d+%/.test(await jobCard()),
      1200,
    );
    // Two frames drawn since: the picture shows the text the page holds.
    await driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
    await screenshot(driver, "file-transcribing-after-download-light");
    assert.match(await jobCard(), /^Transcribing… \d+%/, "the screenshot shows recognition");
    await until("the transcript view", async () => (await bodyText(driver)).includes("Saved transcription"), 2400);
    const stages = await driver.executeScript("return window.__stages");
    assert.ok(
      hub.requests.some((u) => u.endsWith("ggml-base.bin")),
      JSON.stringify(hub.requests),
    );
    // Recognition starts from its own progress, below where the download ended.
    const percent = (prefix) =>
      stages.filter((s) => s.startsWith(prefix)).map((s) => Number(/(\d+)%/.exec(s)?.[1] ?? NaN));
    const downloaded = percent("Downloading model…").at(-1);
    const recognised = percent("Transcribing…")[0];
    assert.ok(downloaded > 0 && recognised < downloaded, JSON.stringify(stages));
    await waitForText(driver, "Hello");
    // The saved length is the media's, not the last line's end.
    const clocks = () =>
      driver.executeScript('return [...document.querySelectorAll(".tv-clock")].map((c) => c.textContent)');
    await until("the length of the media", async () => (await clocks()).join() === "00:00,01:00");
    await screenshot(driver, "transcript-light");

    await openScreen(driver, "History");
    await waitForText(driver, "minute");
    assert.match(await bodyText(driver), /Today[\s\S]*minute[\s\S]*2 segments[\s\S]*01:00/);
  });

  it("keeps an edited segment and a renamed speaker across a restart", async () => {
    const { driver } = app;
    await seedTranscripts(driver, [
      transcriptRecord({
        id: "job-e2e-speakers",
        title: "Two voices",
        mediaPath: jfk(),
        diarized: true,
        speakerCount: 2,
        segments: [
          { id: "s1", start: 0, end: 3, text: "And so my fellow Americans", translation: null, speaker: 1 },
          { id: "s2", start: 3.2, end: 6, text: "ask not what your country", translation: null, speaker: 2 },
          { id: "s3", start: 6.5, end: 10.5, text: "can do for you", translation: null, speaker: 1 },
        ],
      }),
    ]);
    await openScreen(driver, "History");
    await openScreen(driver, "File");
    await openScreen(driver, "History");
    await click(driver, buttonText("Two voices"));
    await waitForText(driver, "ask not what your country");

    // Typed over the selected text, as a user edits in place.
    await typeOver(driver, byLabel("Segment 2 text"), "ask what you can do");
    await typeOver(driver, byLabel("Speaker 1 name"), "Jack");
    await click(driver, byLabel("Play from 00:00"));
    await until("the saved edits", async () => {
      const r = await readTranscript(driver, "job-e2e-speakers");
      return r.segments[1].text === "ask what you can do" && r.speakerNames?.[1] === "Jack";
    });

    await app.quit();
    app = null;
    await start();
    await openScreen(app.driver, "History");
    await click(app.driver, buttonText("Two voices"));
    await waitForText(app.driver, "ask what you can do");
    const chips = await app.driver.findElements(By.css(".speaker-chip-name"));
    const names = await Promise.all(chips.map((c) => c.getText()));
    assert.deepEqual(names, ["Jack", "Speaker 2", "Jack"]);
  });

  it("plays the saved audio and seeks to a clicked segment", async () => {
    const { driver } = app;
    await click(driver, byLabel("Play"));
    await until("the audio playing", () =>
      driver.executeScript("const a = document.querySelector('audio'); return a && !a.paused && a.currentTime > 0.2;"),
    );
    await click(driver, By.css('[data-index="2"]'));
    const at = await until("the seek", () =>
      driver.executeScript("const t = document.querySelector('audio').currentTime; return t >= 6.5 ? t : 0;"),
    );
    assert.ok(at < 9, `position ${at}`);
    await until("the third row marked current", async () =>
      (await driver.findElement(By.css('[data-index="2"]')).getAttribute("class")).includes("current"),
    );
    await click(driver, byLabel("Pause"));
  });

  it("downloads the transcript in each of the seven formats", async () => {
    const { driver } = app;
    const expected = {
      Text: ["Two voices.txt", (t) => t.startsWith("And so my fellow Americans\nask what you can do\n")],
      SRT: ["Two voices.srt", (t) => t.startsWith("1\n00:00:00,000 --> 00:00:03,000\nAnd so my fellow Americans\n")],
      VTT: ["Two voices.vtt", (t) => t.startsWith("WEBVTT\n\n00:00:00.000 --> 00:00:03.000\n")],
      JSON: ["Two voices.json", (t) => JSON.parse(t)[1].text === "ask what you can do"],
      CSV: ["Two voices.csv", (t) => t.split("\n")[2] === '00:00:03.200,00:00:06.000,S2,"ask what you can do"'],
      Markdown: ["Two voices.md", (t) => t.includes("# Two voices") && t.includes("**Jack**")],
      Word: ["Two voices.doc", (t) => t.includes("<h1>Two voices</h1>") && t.includes("<b>Jack:</b>")],
    };
    for (const [format, [file, check]] of Object.entries(expected)) {
      await choose(driver, "Export format", format);
      await click(driver, buttonText("Download transcript"));
      const path = join(dialogs(), file);
      await until(`${file} written`, () => existsSync(path));
      const content = await until(`${file} complete`, () => {
        const t = readFileSync(path, "utf8");
        return check(t) ? t : null;
      });
      assert.ok(content, format);
    }
  });

  it("keeps both a translation and a summary that overlap on one transcript", async () => {
    const { driver } = app;
    const id = "job-e2e-overlap";
    await seedTranscripts(driver, [
      transcriptRecord({
        id,
        title: "Overlapping work",
        segments: [
          { id: "o1", start: 0, end: 2, text: "good morning", translation: null, speaker: null },
          { id: "o2", start: 2, end: 4, text: "see you soon", translation: null, speaker: null },
        ],
      }),
    ]);
    await openScreen(driver, "File");
    await openScreen(driver, "History");
    await click(driver, buttonText("Overlapping work"));
    await waitForText(driver, "see you soon");

    // The translation waits at the translator for the whole summary, which is saved in the meantime.
    await click(driver, buttonText("Translate"));
    await click(driver, By.css(".tv-translate-bar .btn.primary"));
    await until("the translation at the translator", () => translator.waiting() > 0, 1200);
    await click(driver, byLabel("Summarize…"));
    await click(driver, By.xpath('//*[@role="menuitem"][normalize-space(.)="Key points"]'));
    const summarised = await until(
      "the summary saved",
      async () => {
        const r = await readTranscript(driver, id);
        return r.summary ? r : null;
      },
      2400,
    );
    assert.equal(summarised.summary, SUMMARY);
    assert.equal(summarised.translated, false);
    translator.release();
    const saved = await until(
      "the translation saved",
      async () => {
        const r = await readTranscript(driver, id);
        return r.translated ? r : null;
      },
      2400,
    );
    assert.deepEqual(
      saved.segments.map((s) => s.translation),
      ["[good morning]", "[see you soon]"],
    );
    assert.equal(saved.summarized, true);
    assert.equal(saved.summary, SUMMARY);

    await openScreen(driver, "History");
    await click(driver, buttonText("Overlapping work"));
    await until(
      "the translations shown",
      async () => (await driver.findElement(byLabel("Segment 2 translation")).getText()) === "[see you soon]",
    );
    await click(driver, buttonText("Summary"));
    await waitForText(driver, SUMMARY);
  });

  it("shows every screen in both palettes", async () => {
    const { driver } = app;
    for (const palette of ["light", "dark"]) {
      if (palette === "dark") await click(driver, byLabel("Toggle appearance"));
      await until(
        `the ${palette} palette`,
        async () => (await driver.executeScript("return document.documentElement.dataset.appearance")) === palette,
      );
      await openScreen(driver, "History");
      await waitForText(driver, "Two voices");
      await screenshot(driver, `history-${palette}`);
      await click(driver, buttonText("Two voices"));
      await waitForText(driver, "Jack");
      await screenshot(driver, `transcript-${palette}`);
      await openScreen(driver, "Link");
      await screenshot(driver, `link-${palette}`);
      await openScreen(driver, "File");
      await screenshot(driver, `file-${palette}`);
    }
    await click(driver, byLabel("Toggle appearance"));
  });
});
