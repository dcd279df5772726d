// Helpers for driving the main window's screens: waiting, clicking by accessible name, the history database,
// a fake model hub, and screenshots kept as artefacts.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key } from "selenium-webdriver";
import { BIN_DIR } from "./app.mjs";

export async function until(what, check, tries = 600, every = 50) {
  let last;
  for (let i = 0; i < tries; i++) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(every);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// The speech samples of the engine build: from the test environment, else where the build found them.
export function samplesDir() {
  if (process.env.ORLAVINTH_SAMPLES_DIR) return process.env.ORLAVINTH_SAMPLES_DIR;
  const cache = readFileSync(join(BIN_DIR, "..", "CMakeCache.txt"), "utf8");
  const engines = cache.match(/^ORLAVINTH_ENGINES_DIR:PATH=(.*)$/m);
  if (!engines) throw new Error("cannot find the speech samples: set ORLAVINTH_SAMPLES_DIR");
  return join(engines[1], "samples");
}

const xpathText = (text) => (text.includes('"') ? `'${text}'` : `"${text}"`);

/** The first element whose accessible label (aria-label or title) is `label`. */
export const byLabel = (label) => By.css(`[aria-label=${JSON.stringify(label)}], [title=${JSON.stringify(label)}]`);

/** A button whose own text is `text`. */
export const buttonText = (text) => By.xpath(`//button[normalize-space(.)=${xpathText(text)}]`);

// A control may still be moving when it is found: a sheet sliding in, a list above it filling in. Such a click is
// tried again with the control centred; any other failure ends the click at once.
const MOVING = new Set(["ElementNotInteractableError", "ElementClickInterceptedError", "StaleElementReferenceError"]);

export async function click(driver, locator) {
  for (let attempt = 1; ; attempt++) {
    const el = await until(`an element ${locator}`, async () => {
      const found = await driver.findElements(locator);
      for (const e of found) if (await e.isDisplayed()) return e;
      return null;
    });
    try {
      await el.click();
      return el;
    } catch (error) {
      if (!MOVING.has(error.name) || attempt === 50) throw error;
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", el).catch(() => {});
      await sleep(100);
    }
  }
}

/** Replaces the whole text of a field as a user does: select all, then type. */
export async function typeOver(driver, locator, ...keys) {
  const el = await click(driver, locator);
  await driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
  await driver
    .actions()
    .sendKeys(...keys)
    .perform();
  return el;
}

export const bodyText = (driver) => driver.executeScript("return document.body.innerText");

export async function waitForText(driver, text, tries = 600) {
  return until(`the text ${JSON.stringify(text)}`, async () => (await bodyText(driver)).includes(text), tries);
}

/** Opens a screen from the sidebar by its English name. */
export const openScreen = (driver, name) => click(driver, By.css(`nav [aria-label=${JSON.stringify(name)}]`));

/** Chooses `entry` in the choice menu opened by the picker with the given label. */
export async function choose(driver, pickerLabel, entry) {
  await click(driver, byLabel(pickerLabel));
  await click(driver, By.xpath(`//*[@role="menuitemradio"][.//span[normalize-space(.)=${xpathText(entry)}]]`));
}

/** Puts whole records into the history database of the page, as the front end stores them, and changes the mark
 * by which the front end's windows learn that their held history list is stale. */
export async function seedTranscripts(driver, records) {
  await driver.executeAsyncScript(
    `const [records, done] = arguments;
     const open = indexedDB.open("OrlavinthDB", 2);
     open.onupgradeneeded = () => {
       const db = open.result;
       if (!db.objectStoreNames.contains("transcripts"))
         db.createObjectStore("transcripts", { keyPath: "id" }).createIndex("createdAt", "createdAt");
       if (!db.objectStoreNames.contains("voiceProfiles")) db.createObjectStore("voiceProfiles", { keyPath: "id" });
     };
     open.onsuccess = () => {
       const tx = open.result.transaction("transcripts", "readwrite");
       for (const r of records) tx.objectStore("transcripts").put(r);
       tx.oncomplete = () => {
         open.result.close();
         localStorage.setItem("orlavinth.historyMark", "seeded-" + Date.now() + "-" + Math.random());
         done();
       };
     };`,
    records,
  );
}

/** Reads one record of the history database, or null. */
export async function readTranscript(driver, id) {
  return driver.executeAsyncScript(
    `const [id, done] = arguments;
     const open = indexedDB.open("OrlavinthDB", 2);
     open.onsuccess = () => {
       const req = open.result.transaction("transcripts").objectStore("transcripts").get(id);
       req.onsuccess = () => { open.result.close(); done(req.result ?? null); };
       req.onerror = () => done(null);
     };`,
    id,
  );
}

/** A saved transcript with the fields the front end writes; `over` replaces any of them. */
export function transcriptRecord(over) {
  return {
    source: "file",
    createdAt: new Date().toISOString(),
    durationSecs: 11,
    language: "English",
    asrModel: "whisper-base",
    translated: false,
    targetLanguage: null,
    summarized: false,
    summary: null,
    mediaPath: null,
    diarized: false,
    speakerCount: null,
    favorite: false,
    segments: [],
    ...over,
  };
}

/**
 * A model hub on 127.0.0.1 that answers every file with `bytes` (or `bytes(url)` when given a function), sent in
 * 64 slices over about `seconds`, so that the download shows progress. Resolves to {origin, requests, close}.
 */
export async function startModelHub(content, { seconds = 3 } = {}) {
  const pauseMs = (seconds * 1000) / 64;
  const requests = [];
  const server = createServer(async (req, res) => {
    requests.push(req.url);
    const bytes = typeof content === "function" ? content(req.url) : content;
    const slice = Math.max(1, Math.ceil(bytes.length / 64));
    res.writeHead(200, { "content-type": "application/octet-stream", "content-length": bytes.length });
    for (let at = 0; at < bytes.length; at += slice) {
      if (!res.write(bytes.subarray(at, at + slice))) await new Promise((r) => res.once("drain", r));
      await sleep(pauseMs);
    }
    res.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((r) => server.close(r)),
  };
}

/** Keeps a screenshot of the shown window under the build folder (artefacts, never compared). */
export async function screenshot(driver, name) {
  const dir = join(BIN_DIR, "..", "e2e-artifacts", "screens");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}.png`), await driver.takeScreenshot(), "base64");
}

/** Screenshots of the shown window in both palettes, kept as artefacts; the light palette is set again after. */
export async function inBothPalettes(driver, name) {
  for (const palette of ["light", "dark"]) {
    await driver.executeScript("document.documentElement.dataset.appearance = arguments[0]", palette);
    await screenshot(driver, `${name}-${palette}`);
  }
  await driver.executeScript('document.documentElement.dataset.appearance = "light"');
}

/**
 * Resolves once no animation or transition that comes to an end runs in the page: a screen sliding or fading in is
 * then in its place. Endless ones (a spinner) do not count.
 */
export async function settled(driver) {
  await until("the animations to end", () =>
    driver.executeScript(
      `return document.getAnimations().every(
         (a) => a.playState !== "running" || !Number.isFinite(a.effect?.getComputedTiming().endTime));`,
    ),
  );
}
