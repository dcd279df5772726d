// The watch folder in the real main window with the real sidecar: a file copied into the folder is transcribed
// once and its text written beside it, a file that cannot be transcribed is given up after two warnings, and a
// file still being written is left alone until it is complete. The pause between scans is shortened, and the test
// follows the scans by the calls the page makes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { BIN_DIR, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { answered, calls, heard, recordBridge } from "../lib/calls.mjs";
import { samplesDir, startModelHub, until } from "../lib/screens.mjs";

// Long enough for the test to add to a growing file between two scans however busy the machine is.
const SCAN_MS = 3000;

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

describe("watch folder", () => {
  let work;
  let hub;
  let app;
  let env;
  const watched = () => join(work, "watched");
  const textOf = (name) => join(watched(), name);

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
    // The setting is stored by a first run and read by the next, as after the user chose the folder; the shorter
    // pause between scans too.
    const first = await launchApp({ env });
    try {
      await switchToView(first.driver, "");
      await first.driver.executeScript(
        `const key = "orlavinth.ui.preferences.v1";
         const stored = JSON.parse(localStorage.getItem(key) ?? "{}");
         localStorage.setItem(key, JSON.stringify({ ...stored, watchFolder: arguments[0] }));
         localStorage.setItem("orlavinth.watchfolder.scanIntervalMs", String(arguments[1]));`,
        `${watched()}/`,
        SCAN_MS,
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
    app = await launchApp({ env });
    const { driver } = app;
    await switchToView(driver, "");
    // The files arrive once the page's calls are recorded, so that every scan that sees them is.
    await recordBridge(driver);
    const scans = () => calls(driver, "plugin:fs|read_dir");
    const speech = readFileSync(join(samplesDir(), "jfk.wav"));
    const growing = join(watched(), "growing.wav");
    // The sizes of the growing file, in the order the scans saw them.
    const sizesSeen = async () =>
      (await answered(driver, "plugin:fs|stat"))
        .filter((c) => c.ok && c.args.path === growing)
        .map((c) => c.value.size);

    const step = Math.ceil(speech.length / 4);
    writeFileSync(growing, speech.subarray(0, step));
    copyFileSync(join(samplesDir(), "jfk.wav"), join(watched(), "speech.WAV"));
    copyFileSync(join(samplesDir(), "jfk.wav"), join(watched(), "notes"));
    writeFileSync(join(watched(), "broken.wav"), Buffer.alloc(4096, 7));
    // A slice is added as soon as a scan has seen the file's size, so no two scans in a row see the same size until
    // the last slice is in.
    for (let at = step; at < speech.length; at += step) {
      await until(`a scan to see ${at} bytes of the growing file`, async () => (await sizesSeen()).includes(at), 2400);
      appendFileSync(growing, speech.subarray(at, at + step));
    }
    const completeAt = Date.now();
    const partSeen = await sizesSeen();
    assert.ok(!existsSync(textOf("growing_en.txt")), `taken before it was complete; sizes seen: ${partSeen}`);
    assert.equal((await savedTranscripts(driver)).filter((t) => t.title === "growing").length, 0);

    await until("the copied file's text", () => existsSync(textOf("speech_en.txt")), 2400);
    assert.equal(readFileSync(textOf("speech_en.txt"), "utf8"), "Hello\n");
    await until("two warnings", async () => (await heard(driver, "system:warning")).length >= 2, 2400);
    await until("the grown file's text", () => existsSync(textOf("growing_en.txt")), 2400);

    // Two more scans to their end, which the start of a third shows: nothing is taken again.
    const scansThen = await scans();
    await until("two more scans", async () => (await scans()) >= scansThen + 3, 2400);
    const saved = await savedTranscripts(driver);
    assert.deepEqual(saved.map((t) => t.title).sort(), ["growing", "speech"], JSON.stringify(saved));
    const grown = saved.find((t) => t.title === "growing");
    assert.equal(grown.mediaPath, growing);
    assert.ok(
      Date.parse(grown.createdAt) > completeAt,
      `${grown.createdAt} is before ${new Date(completeAt).toISOString()}`,
    );
    const seen = (await heard(driver, "system:warning")).map((w) => w.message);
    assert.equal(seen.length, 2, JSON.stringify(seen));
    for (const w of seen) assert.ok(w.startsWith("Watch folder: could not transcribe broken.wav: "), w);
    assert.ok(!existsSync(textOf("broken_en.txt")));
    assert.ok(!existsSync(textOf("notes_en.txt")));
  });
});
