// The History screen with 1,000, 10,000 and 50,000 saved transcripts (ORLAVINTH_BENCH_HISTORY_SIZES), measured
// inside the page of the real main window: from the click on the sidebar entry to the first frame drawn with rows,
// and from one search keystroke to the first frame drawn with the narrowed list. The first open after seeding
// reads the list from the database and is printed on its own. The baseline is a plain cursor over every stored
// record in the same page, newest first, as the page's first listing reads them: other work, for scale; the
// target is the screen's own time, under 100 ms each at every size. Prints the medians per size and RESULT lines
// for bench/run.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, switchToView } from "../tests/e2e/lib/app.mjs";
import { until } from "../tests/e2e/lib/screens.mjs";
import { median, printResult } from "./lib/results.mjs";

const SIZES = (process.env.ORLAVINTH_BENCH_HISTORY_SIZES ?? "1000,10000,50000")
  .split(",")
  .map(Number);
const ROUNDS = Number(process.env.ORLAVINTH_BENCH_ROUNDS ?? 11);

// Made in the page: sending 50,000 records through the driver would take longer than the measurements.
function records(from, to) {
  const out = [];
  for (let i = from; i < to; i++) {
    const segments = [];
    for (let s = 0; s < 12; s++) {
      segments.push({
        id: `seg-${i}-${s}`,
        start: s * 4,
        end: s * 4 + 3.5,
        text: `Line ${s} of recording ${i}, a few words long.`,
        translation: null,
        speaker: null,
      });
    }
    out.push({
      id: `job-${i}`,
      source: ["file", "live", "record", "link", "dictation"][i % 5],
      title: `Meeting ${i} notes`,
      createdAt: new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString(),
      durationSecs: 48,
      language: "English",
      asrModel: "whisper-base",
      translated: i % 3 === 0,
      targetLanguage: null,
      summarized: i % 7 === 0,
      summary: null,
      mediaPath: null,
      diarized: false,
      speakerCount: null,
      favorite: i % 11 === 0,
      segments,
    });
  }
  return out;
}

// Runs `start` in the page and resolves with the ms until the frame that first shows `ready()` has been drawn.
// The page is watched for changes, so the moment the DOM is ready is seen however the work is split into tasks;
// a task queued from the next animation-frame callback runs only after that frame's style, layout and paint.
const timeInPage = (driver, start, ready) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const t0 = performance.now();
     let seen = false;
     const drawn = () => {
       const channel = new MessageChannel();
       channel.port1.onmessage = () => done(performance.now() - t0);
       requestAnimationFrame(() => channel.port2.postMessage(null));
     };
     const check = () => {
       if (seen || !(${ready})()) return;
       seen = true;
       observer.disconnect();
       drawn();
     };
     const observer = new MutationObserver(check);
     observer.observe(document.body, { subtree: true, childList: true, characterData: true });
     (${start})();
     check();`,
  );

// Each step starts from a settled page: the painting of the step before it is not charged to it.
const settled = (driver) =>
  driver.executeAsyncScript(
    `const done = arguments[0];
     setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0))), 300);`,
  );

const baseline = (driver) =>
  driver.executeAsyncScript(
    `const done = arguments[0];
     const t0 = performance.now();
     const open = indexedDB.open("OrlavinthDB");
     open.onsuccess = () => {
       const index = open.result.transaction("transcripts").objectStore("transcripts").index("createdAt");
       const req = index.openCursor(null, "prev");
       req.onsuccess = () => {
         const c = req.result;
         if (c) c.continue();
         else {
           open.result.close();
           done(performance.now() - t0);
         }
       };
     };`,
  );

// Writes records [0, count) in batches of 1,000 and changes the page's history mark, as another window would.
const seed = (driver, count) =>
  driver.executeAsyncScript(
    `const [count, done] = arguments;
     const records = ${records.toString()};
     const open = indexedDB.open("OrlavinthDB");
     open.onsuccess = () => {
       const db = open.result;
       const batch = (at) => {
         if (at >= count) {
           db.close();
           localStorage.setItem("orlavinth.historyMark", "seeded-" + Date.now());
           return done();
         }
         const tx = db.transaction("transcripts", "readwrite");
         for (const r of records(at, Math.min(count, at + 1000))) tx.objectStore("transcripts").put(r);
         tx.oncomplete = () => batch(at + 1000);
       };
       batch(0);
     };`,
    count,
  );

const clickHistory = `() => document.querySelector('nav [aria-label="History"]').click()`;
const clickFile = `() => document.querySelector('nav [aria-label="File"]').click()`;
const firstRow = `() => document.querySelector(".hist-row") !== null`;
const type = (text) => `() => {
  const input = document.querySelector('input[aria-label="Search transcripts"]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(text)});
  input.dispatchEvent(new Event("input", { bubbles: true }));
}`;
const narrowed = (title) => `() => {
  const rows = [...document.querySelectorAll(".hist-title-text")].map((e) => e.textContent);
  return rows.length > 0 && rows.every((t) => t.includes(${JSON.stringify(title)}));
}`;

async function measure(count) {
  const work = mkdtempSync(join(tmpdir(), "orlavinth-bench-history-"));
  const app = await launchApp({
    env: {
      XDG_DATA_HOME: join(work, "data"),
      XDG_CONFIG_HOME: join(work, "config"),
    },
  });
  try {
    const { driver } = app;
    await switchToView(driver, "");
    await until("the sidebar", () =>
      driver.executeScript(
        `return document.querySelector('nav [aria-label="History"]') !== null`,
      ),
    );
    // The app creates the database on its first listing.
    await timeInPage(
      driver,
      clickHistory,
      `() => document.querySelector(".empty-note") !== null`,
    );
    await seed(driver, count);

    const open = [];
    const search = [];
    const read = [];
    let firstOpen = 0;
    for (let round = 0; round < ROUNDS + 1; round++) {
      await timeInPage(
        driver,
        clickFile,
        `() => document.querySelector(".drop-zone") !== null`,
      );
      await settled(driver);
      // The baseline and the screen take turns to go first.
      const b = round % 2 === 0 ? await baseline(driver) : null;
      await settled(driver);
      const o = await timeInPage(driver, clickHistory, firstRow);
      await settled(driver);
      // One keystroke that narrows the list to the titles holding e.g. "39 n" (Meeting 39 notes, 139, 239, ...).
      const s = await timeInPage(
        driver,
        type(`${round % 10}9 n`),
        narrowed(`${round % 10}9 n`),
      );
      await settled(driver);
      const after = b ?? (await baseline(driver));
      if (round === 0) {
        firstOpen = o; // the list is read from the database once per page
        continue;
      }
      read.push(after);
      open.push(o);
      search.push(s);
    }
    const [o, s, b] = [median(open), median(search), median(read)];
    console.log(`History with ${count} transcripts, median of ${ROUNDS}:`);
    console.log(
      `  open to first rows       ${o.toFixed(1)} ms (target < 100 ms)`,
    );
    console.log(
      `  search keystroke to list ${s.toFixed(1)} ms (target < 100 ms)`,
    );
    console.log(
      `  first open of the page   ${firstOpen.toFixed(1)} ms (newest rows, the rest still being read)`,
    );
    console.log(`  baseline: read every record ${b.toFixed(1)} ms`);
    const size = count.toLocaleString("en");
    printResult(
      `History ${size}: open to first rows vs reading every record`,
      open,
      read,
      "ms",
      {
        kind: "other work",
        target: `ours < 100 ms`,
      },
    );
    printResult(
      `History ${size}: search keystroke vs reading every record`,
      search,
      read,
      "ms",
      {
        kind: "other work",
        target: `ours < 100 ms`,
      },
    );
    printResult(
      `History ${size}: first open of a page vs reading every record`,
      [firstOpen],
      [b],
      "ms",
      {
        kind: "other work",
      },
    );
  } finally {
    await app.quit();
    rmSync(work, { recursive: true, force: true });
  }
}

for (const count of SIZES) await measure(count);
