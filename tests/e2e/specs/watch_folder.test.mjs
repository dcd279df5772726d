// The watch folder in the real main window with the real sidecar: a file copied into the folder is transcribed
// once and its text written beside it, a file that cannot be transcribed is given up after two warnings, and a
// file still being written is left alone until it is complete. Scans come every 20 s, so this takes minutes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { BIN_DIR, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { samplesDir, startModelHub, until } from "../lib/screens.mjs";

const SCAN_MS = 20_000;

// Every saved transcript: title, creation time and media path.
const savedTranscripts = (driver) =>
  driver.executeAsyncScript(
    `const done = arguments[0];
     const open = indexedDB.open("OrlavinthDB");
     open.onsuccess = () => {
       const db = open.result;
       if (!db.objectStoreNames.contains("transcripts")) { db.close(); done([]); return; }
       const req = db.transaction("transcripts").objectStore("transcripts").getAll();
       req.onsuccess = () => {
         db.close();
         done(req.result.map((r) => ({ title: r.title, createdAt: r.createdAt, mediaPath: r.mediaPath })));
       };
     };`,
  );

// The warnings this window has received since the recorder was installed.
async function recordWarnings(driver) {
  await driver.executeScript(
    `window.__warnings = [];
     window.addEventListener("orlavinth:event", (e) => {
       const m = JSON.parse(e.detail);
       if (m.event === "system:warning") window.__warnings.push(m.payload.message);
     });`,
  );
}
const warnings = (driver) => driver.executeScript("return window.__warnings");

describe("watch folder", () => {
  let work;
  let hub;
  let app;
  let env;
  const watched = () => join(work, "watched");

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-watch-"));
    mkdirSync(watched());
    const runtime = join(work, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(work, "model.bin"), "--shape", "base"]);
    hub = await startModelHub(readFileSync(join(work, "model.bin")), { seconds: 1 });
    env = {
      ORLAVINTH_MODEL_HUB_ORIGIN: hub.origin,
      XDG_CONFIG_HOME: join(work, "config"),
      XDG_DATA_HOME: join(work, "data"),
      XDG_RUNTIME_DIR: runtime,
      TMPDIR: work,
    };
    // The setting is stored by a first run and read by the next, as after the user chose the folder.
    const first = await launchApp({ env });
    try {
      await switchToView(first.driver, "");
      await first.driver.executeScript(
        `const key = "orlavinth.ui.preferences.v1";
         const stored = JSON.parse(localStorage.getItem(key) ?? "{}");
         localStorage.setItem(key, JSON.stringify({ ...stored, watchFolder: arguments[0] }));`,
        `${watched()}/`,
      );
    } finally {
      await first.quit();
    }
  });

  after(async () => {
    if (app) await app.quit();
    if (hub) await hub.close();
    if (work) removeTree(work);
  });

  it("transcribes a copied file once, gives up a failing one after two warnings, and waits for a growing one", async () => {
    const speech = readFileSync(join(samplesDir(), "jfk.wav"));
    // Written in slices every 6 s, so no two scans 20 s apart see the same size until the last one is in.
    const slices = 9;
    const step = Math.ceil(speech.length / slices);
    const growing = join(watched(), "growing.wav");
    writeFileSync(growing, speech.subarray(0, step));
    let completeAt = 0;
    const writer = (async () => {
      for (let at = step; at < speech.length; at += step) {
        await sleep(6000);
        appendFileSync(growing, speech.subarray(at, at + step));
      }
      completeAt = Date.now();
    })();
    copyFileSync(join(samplesDir(), "jfk.wav"), join(watched(), "speech.WAV"));
    copyFileSync(join(samplesDir(), "jfk.wav"), join(watched(), "notes"));
    writeFileSync(join(watched(), "broken.wav"), Buffer.alloc(4096, 7));

    app = await launchApp({ env });
    const { driver } = app;
    await switchToView(driver, "");
    await recordWarnings(driver);

    const textOf = (name) => join(watched(), name);
    await until("the copied file's text", () => existsSync(textOf("speech_en.txt")), 240, 500);
    assert.equal(readFileSync(textOf("speech_en.txt"), "utf8"), "Hello\n");

    const broken = "Watch folder: could not transcribe broken.wav: ";
    await until("two warnings", async () => (await warnings(driver)).length >= 2, 240, 500);

    await writer;
    assert.ok(!existsSync(textOf("growing_en.txt")), "taken before it was complete");
    assert.equal((await savedTranscripts(driver)).filter((t) => t.title === "growing").length, 0);
    await until("the grown file's text", () => existsSync(textOf("growing_en.txt")), 240, 500);

    // Two more scans: nothing is taken again.
    await sleep(2 * SCAN_MS + 2000);
    const saved = await savedTranscripts(driver);
    assert.deepEqual(saved.map((t) => t.title).sort(), ["growing", "speech"], JSON.stringify(saved));
    const grown = saved.find((t) => t.title === "growing");
    assert.equal(grown.mediaPath, growing);
    assert.ok(
      Date.parse(grown.createdAt) > completeAt,
      `${grown.createdAt} is before ${new Date(completeAt).toISOString()}`,
    );
    const seen = await warnings(driver);
    assert.equal(seen.length, 2, JSON.stringify(seen));
    for (const w of seen) assert.ok(w.startsWith(broken), w);
    assert.ok(!existsSync(textOf("broken_en.txt")));
    assert.ok(!existsSync(textOf("notes_en.txt")));
  });
});
