// The History and Link screens in the real window, and what closing the main window does: hidden with a job still
// running while the application runs in the background, the whole application ended otherwise.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { BIN_DIR, invokeInPage, launchApp, runningApps, switchToView, removeTree } from "../lib/app.mjs";
import { call, heard, recordBridge } from "../lib/calls.mjs";
import { noise } from "../lib/desktop.mjs";
import {
  bodyText,
  buttonText,
  byLabel,
  choose,
  click,
  openScreen,
  readTranscript,
  screenshot,
  seedTranscripts,
  transcriptRecord,
  typeOver,
  until,
  waitForText,
} from "../lib/screens.mjs";

const linkField = By.css('input[aria-label="Link"]');

const visibleRowTitles = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".hist-title-text")].map((e) => e.textContent)`);

describe("History, Link and closing the main window", () => {
  let work;
  let app;
  let env;
  const marker = `${process.pid}-${Date.now()}`;
  const dialogs = () => join(work, "dialogs");
  const ytdlpDir = () => join(work, "ytdlp");

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-library-"));
    mkdirSync(dialogs());
    mkdirSync(ytdlpDir());
    const runtime = join(work, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    // A yt-dlp that is already there and fresh, so nothing is fetched before it runs.
    const appData = join(work, "data", "com.orlavinth.app");
    mkdirSync(appData, { recursive: true });
    copyFileSync(join(BIN_DIR, "..", "tests", "fake_ytdlp"), join(appData, "yt-dlp"));
    chmodSync(join(appData, "yt-dlp"), 0o755);
    noise(join(work, "long.wav"));
    env = {
      ORLAVINTH_TEST_HOOKS: "1",
      ORLAVINTH_TEST_DIALOGS: dialogs(),
      ORLAVINTH_E2E_RUN: marker,
      FAKE_YTDLP_DIR: ytdlpDir(),
      // Nothing answers here: a yt-dlp that has to be fetched again cannot be.
      XDG_CONFIG_HOME: join(work, "config"),
      XDG_DATA_HOME: join(work, "data"),
      XDG_RUNTIME_DIR: runtime,
      TMPDIR: work,
    };
    app = await launchApp({ env });
    await switchToView(app.driver, "");
  });

  after(async () => {
    if (app) await app.quit();
    if (work) removeTree(work);
  });

  it("lists saved transcripts under Today and Earlier, searches, marks favourites, renames and deletes", async () => {
    const { driver } = app;
    await openScreen(driver, "History");
    await waitForText(driver, "No transcripts yet.");
    await seedTranscripts(driver, [
      transcriptRecord({ id: "job-1", title: "Team sync", durationSecs: 3725.9, diarized: true }),
      transcriptRecord({ id: "job-2", title: "Interview notes", source: "link", translated: true }),
      transcriptRecord({ id: "job-3", title: "Old memo", source: "dictation", createdAt: "2025-01-02T10:00:00.000Z" }),
    ]);
    await openScreen(driver, "File");
    await openScreen(driver, "History");
    await waitForText(driver, "Old memo");
    assert.match(
      await bodyText(driver),
      /Today[\s\S]*Team sync[\s\S]*1:02:05[\s\S]*2 spk[\s\S]*Earlier[\s\S]*Old memo/,
    );

    const search = await driver.findElement(byLabel("Search transcripts"));
    await search.sendKeys("MEMO");
    await until("the search result", async () => (await visibleRowTitles(driver)).join() === "Old memo");
    await typeOver(driver, byLabel("Search transcripts"), "zzz ");
    await waitForText(driver, "No transcripts match “zzz ”.");
    await typeOver(driver, byLabel("Search transcripts"), Key.BACK_SPACE);
    await until("every row again", async () => (await visibleRowTitles(driver)).length === 3);

    await click(driver, byLabel("Favorite Team sync"));
    await until("the favourite saved", async () => (await readTranscript(driver, "job-1")).favorite === true);
    await choose(driver, "Filter", "Favorites");
    await until("only favourites", async () => (await visibleRowTitles(driver)).join() === "Team sync");
    await choose(driver, "Filter", "All");
    await until("every row again", async () => (await visibleRowTitles(driver)).length === 3);

    await click(driver, byLabel("Rename Interview notes"));
    await typeOver(driver, By.css('[role="dialog"] input'), "  Renamed talk  ", Key.ENTER);
    await until("the new title", async () => (await visibleRowTitles(driver)).includes("Renamed talk"));
    assert.equal((await readTranscript(driver, "job-2")).title, "Renamed talk");

    await click(driver, byLabel("Delete Old memo"));
    await waitForText(driver, "Delete “Old memo”?");
    await click(driver, By.css('[role="dialog"] .btn.primary'));
    await until("the row gone", async () => !(await visibleRowTitles(driver)).includes("Old memo"));
    assert.equal(await readTranscript(driver, "job-3"), null);
    assert.doesNotMatch(await bodyText(driver), /Earlier/);
  });

  it("fetches a link through yt-dlp and hands the audio to the File screen", async () => {
    const { driver } = app;
    writeFileSync(join(ytdlpDir(), "config"), "title=Podcast episode 7\n");
    await openScreen(driver, "Link");
    await driver.findElement(linkField).sendKeys("https://media.example/episode-7");
    await click(driver, buttonText("Fetch"));
    await waitForText(driver, "Audio downloaded locally · ready to transcribe");
    await waitForText(driver, "Podcast episode 7");
    await click(driver, buttonText("Transcribe"));
    await waitForText(driver, "Import audio or video");
    await waitForText(driver, "Podcast episode 7.m4a");
  });

  it("shows a failed fetch with the hint about yt-dlp", async () => {
    const { driver } = app;
    writeFileSync(join(ytdlpDir(), "config"), "title=x\nfail_runs=99\nfail_stderr=ERROR: Unsupported URL\n");
    await openScreen(driver, "Link");
    await typeOver(driver, linkField, "https://media.example/broken");
    await click(driver, buttonText("Fetch"));
    await waitForText(driver, "Orlavinth downloads yt-dlp automatically on first use", 1200);
    await screenshot(driver, "link-error-light");
  });

  it("saves a job whose speaker detection failed without speakers, and History counts none", async () => {
    const { driver } = app;
    const models = await call(driver, "get_models_folder");
    mkdirSync(join(models, "whisper"), { recursive: true });
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(models, "whisper", "ggml-base.bin"), "--shape", "base"]);
    // Speaker models that are there but cannot be loaded.
    mkdirSync(join(models, "sherpa-onnx-pyannote-segmentation-3-0"), { recursive: true });
    writeFileSync(join(models, "sherpa-onnx-pyannote-segmentation-3-0", "model.onnx"), "not a model");
    writeFileSync(join(models, "wespeaker_en_voxceleb_resnet34.onnx"), "not a model");
    writeFileSync(join(dialogs(), "open"), noise(join(work, "two voices.wav"), 8));
    const pickWithDiarization = async (on) => {
      await openScreen(driver, "File");
      for (const remove of await driver.findElements(buttonText("Remove"))) await remove.click();
      await click(driver, By.css(".drop-zone"));
      await waitForText(driver, "two voices.wav");
      const diarization = await driver.findElement(byLabel("Speaker diarization"));
      if ((await diarization.getAttribute("aria-checked")) !== String(on)) await diarization.click();
      await until(
        "the diarization switch",
        async () => (await diarization.getAttribute("aria-checked")) === String(on),
      );
    };
    await pickWithDiarization(true);
    await click(driver, buttonText("Transcribe"));
    await waitForText(driver, "Speaker detection didn't run: ", 2400);
    await waitForText(driver, "Saved transcription", 1200);

    await openScreen(driver, "History");
    await waitForText(driver, "two voices");
    const meta = await driver.executeScript(
      `const row = [...document.querySelectorAll(".hist-row")].find((r) => r.textContent.includes("two voices"));
       return [row.querySelector(".hist-duration").textContent, row.querySelector(".hist-lang").textContent];`,
    );
    assert.deepEqual(meta, ["00:08", "Auto"]);
    await screenshot(driver, "history-failed-diarization-light");
    await pickWithDiarization(false);
  });

  it("hides the main window on close with a job still running, and ends the application when not in the background", async () => {
    const { driver } = app;
    const models = await call(driver, "get_models_folder");
    mkdirSync(join(models, "whisper"), { recursive: true });
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(models, "whisper", "ggml-base.bin"), "--shape", "base"]);
    writeFileSync(join(dialogs(), "open"), join(work, "long.wav"));
    await openScreen(driver, "File");
    for (const remove of await driver.findElements(buttonText("Remove"))) await remove.click();
    await click(driver, By.css(".drop-zone"));
    await click(driver, buttonText("Transcribe"));
    await waitForText(driver, "Transcribing… ", 1200);

    await call(driver, "plugin:window|close", { label: "main" });
    await until(
      "the main window hidden",
      async () => !(await call(driver, "plugin:window|is_visible", { label: "main" })),
    );
    // The job goes on in the hidden window and saves its transcript.
    await until(
      "the long job saved",
      () =>
        driver.executeAsyncScript(
          `const done = arguments[0];
           const open = indexedDB.open("OrlavinthDB", 2);
           open.onsuccess = () => {
             const req = open.result.transaction("transcripts").objectStore("transcripts").getAll();
             req.onsuccess = () => { open.result.close(); done(req.result.some((r) => r.title === "long")); };
           };`,
        ),
      6000,
    );
    assert.ok(runningApps(marker).length > 0);

    await call(driver, "plugin:window|show", { label: "main" });
    // How often the live window has heard the shell announce its palette. The shell does so as it starts, in the
    // same step in which it starts listening for the main window's close.
    const announcements = async () => {
      await switchToView(driver, "pip");
      await recordBridge(driver);
      const count = (await heard(driver, "app:theme")).length;
      await switchToView(driver, "");
      return count;
    };
    const before = await announcements();
    await driver.executeScript(
      `const key = "orlavinth.ui.preferences.v1";
       localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key) ?? "{}"), runInBackground: false }));
       location.reload();`,
    );
    // Heard from the new page: the close is the new page's to take.
    await until("the shell after the reload", async () => (await announcements()) > before);
    await invokeInPage(driver, "plugin:window|close", { label: "main" }).catch(() => {});
    await until("the application ended", () => runningApps(marker).length === 0, 400);
    const ended = app;
    app = null;
    await ended.stopDriver();
  });
});
