// The Settings sheet in the real window: every tab's controls store their preference and change what they
// govern; speech and summary models fetched from a fake hub, chosen and deleted; the hardware advice; each tab
// kept as a screenshot in both palettes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { BIN_DIR, invokeInPage, launchApp, removeTree, switchToView } from "../lib/app.mjs";
import {
  bodyText,
  buttonText,
  byLabel,
  click,
  openScreen,
  screenshot,
  startModelHub,
  typeOver,
  until,
  waitForText,
} from "../lib/screens.mjs";

const TABS = ["general", "models", "ai", "translate", "speakers", "appearance", "advanced", "account"];

const stored = (driver, store, field) =>
  driver.executeScript(
    `const record = JSON.parse(localStorage.getItem(arguments[0]) ?? "{}"); return record[arguments[1]] ?? null;`,
    store === "ui" ? "orlavinth.ui.preferences.v1" : "orlavinth.app.preferences.v1",
    field,
  );

const openTab = (driver, id) => click(driver, By.css(`.settings-sheet [role="tab"][data-tab="${id}"]`));
const flip = async (driver, label) => click(driver, By.css(`.settings-sheet [role="switch"][aria-label="${label}"]`));
const row = (driver, id) => driver.findElement(By.css(`[data-model="${id}"]`));
const rowText = async (driver, id) => {
  const found = await driver.findElements(By.css(`[data-model="${id}"]`));
  return found.length > 0 ? found[0].getText() : "";
};

async function openSettings(driver) {
  if ((await driver.findElements(By.css(".settings-sheet"))).length === 0) await openScreen(driver, "Settings");
  await until("the sheet", async () => (await driver.findElements(By.css(".settings-sheet"))).length === 1);
}

async function closeSettings(driver) {
  // A click on the dimmed area in a corner, away from the sheet.
  await driver.executeScript(
    `document.querySelector(".sheet-scrim").dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))`,
  );
  await until("the sheet gone", async () => (await driver.findElements(By.css(".settings-sheet"))).length === 0);
}

// Chooses `entry` in the menu of the sheet's picker titled `label` (a screen below may have a picker of that name).
async function choose(driver, label, entry) {
  await click(driver, By.css(`.settings-sheet [title="${label}"]`));
  // The menu is measured unseen, then placed and scaled in: the click waits until its entries take clicks.
  await click(driver, By.xpath(`//*[@role="menuitemradio"][.//span[normalize-space(.)="${entry}"]]`));
}

const switchOn = async (driver, label) =>
  (await driver.findElement(By.css(`[role="switch"][aria-label="${label}"]`)).getAttribute("aria-checked")) === "true";

// Runs `check` on the File screen with a file chosen, whose options show the defaults, then comes back to the sheet.
async function onFileScreen(driver, audio, dialogs, check) {
  await closeSettings(driver);
  await openScreen(driver, "File");
  if ((await driver.findElements(By.css("button.drop-zone"))).length > 0) {
    writeFileSync(join(dialogs, "open"), audio);
    await click(driver, By.css("button.drop-zone"));
  }
  await until("the file's options", async () => (await driver.findElements(byLabel("Speaker diarization"))).length > 0);
  await check(driver);
  await openScreen(driver, "Live Audio");
  await openSettings(driver);
}

// Every percentage a model row shows, however briefly.
async function watchRow(driver, id) {
  await driver.executeScript(
    `const id = arguments[0];
     window.__seen = window.__seen || {};
     window.__seen[id] = [];
     new MutationObserver(() => {
       const row = document.querySelector('[data-model="' + id + '"]');
       const pct = row && row.textContent.match(/(\\d+)%/);
       if (pct && window.__seen[id].at(-1) !== pct[1]) window.__seen[id].push(pct[1]);
     }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
    id,
  );
}

describe("Settings sheet", () => {
  let work;
  let hub;
  let app;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-settings-"));
    const runtime = join(work, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    mkdirSync(join(work, "dialogs"));
    execFileSync(join(BIN_DIR, "make_tiny_whisper"), [join(work, "model.bin"), "--shape", "base"]);
    execFileSync("ffmpeg", ["-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=1", join(work, "tone.wav")]);
    execFileSync(join(BIN_DIR, "make_tiny_gguf"), [join(work, "model.gguf"), "--min-bytes", "4000000"]);
    const whisper = readFileSync(join(work, "model.bin"));
    const gguf = readFileSync(join(work, "model.gguf"));
    hub = await startModelHub((url) => (url.endsWith(".gguf") ? gguf : whisper));
    app = await launchApp({
      env: {
        ORLAVINTH_TEST_HOOKS: "1",
        ORLAVINTH_TEST_DIALOGS: join(work, "dialogs"),
        ORLAVINTH_MODEL_HUB_ORIGIN: hub.origin,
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
    if (hub) await hub.close();
    if (work) removeTree(work);
  });

  const fileScreen = (driver, check) => onFileScreen(driver, join(work, "tone.wav"), join(work, "dialogs"), check);

  // Per row: the tab, what the user does, the preference it must store, and what it changes besides.
  const CONTROLS = [
    {
      tab: "general",
      name: "interface language",
      act: (d) => choose(d, "App language", "French"),
      store: ["ui", "appLanguage", "French"],
      effect: async (d) => {
        await until("French tab labels", async () => (await bodyText(d)).includes("Général"));
        assert.equal((await d.findElements(By.css('nav [aria-label="Paramètres"]'))).length, 1);
        await choose(d, "App language", "English");
      },
    },
    {
      tab: "general",
      name: "dictation hot key",
      act: async (d) => {
        const [dictation] = await d.findElements(By.css('.settings-sheet [title="Click to change shortcut"]'));
        await dictation.click();
        await d
          .actions()
          .keyDown(Key.CONTROL)
          .keyDown(Key.ALT)
          .sendKeys("k")
          .keyUp(Key.ALT)
          .keyUp(Key.CONTROL)
          .perform();
      },
      store: ["ui", "hotkey", "Ctrl+Alt+K"],
      effect: async (d) => {
        const caps = await d.findElement(By.css('.settings-sheet [title="Click to change shortcut"]')).getText();
        assert.equal(caps.replace(/\s+/g, ""), "CtrlAltK");
      },
    },
    {
      tab: "general",
      name: "streaming",
      act: (d) => flip(d, "Type while speaking"),
      store: ["ui", "dictationStream", true],
    },
    {
      tab: "general",
      name: "device",
      act: (d) => choose(d, "Compute device", "CPU"),
      store: ["ui", "computeDevice", "CPU"],
      // The web view's masked renderer name never stands for this computer's GPU.
      effect: async (d) => assert.ok(!(await bodyText(d)).includes("Apple GPU")),
    },
    {
      tab: "general",
      name: "watch folder",
      act: async (d) => {
        mkdirSync(join(work, "inbox"), { recursive: true });
        writeFileSync(join(work, "dialogs", "folder"), join(work, "inbox"));
        await click(d, byLabel("Choose a folder to watch"));
      },
      store: ["ui", "watchFolder", null],
      effect: async (d) => {
        await waitForText(d, join(work, "inbox"));
        assert.equal(await stored(d, "ui", "watchFolder"), join(work, "inbox"));
        await click(d, byLabel("Stop watching"));
        await until("no folder", async () => (await stored(d, "ui", "watchFolder")) === "");
      },
    },
    {
      tab: "ai",
      name: "titles",
      act: (d) => flip(d, "Auto-generate titles"),
      store: ["ui", "autoGenerateTitles", false],
    },
    {
      tab: "ai",
      name: "summary format",
      act: (d) => choose(d, "Default summary format", "Outline"),
      store: ["ui", "summaryFormat", "Outline"],
    },
    {
      tab: "translate",
      name: "provider",
      act: (d) => choose(d, "Provider", "Hunyuan-MT (local)"),
      store: ["app", "provider", "Hunyuan-MT (local)"],
      effect: (d) => waitForText(d, "Hunyuan-MT runs on your device — nothing is sent to any server."),
    },
    {
      tab: "translate",
      name: "target",
      act: (d) => choose(d, "Target language", "German"),
      store: ["app", "target", "German"],
      effect: async (d) => assert.deepEqual(await stored(d, "app", "recentLangs"), ["German"]),
    },
    {
      tab: "translate",
      name: "translate by default",
      act: (d) => flip(d, "Translate by default"),
      store: ["app", "translate", true],
      // New transcriptions start translated, with the provider and target chosen here.
      effect: (d) =>
        fileScreen(d, async () => {
          assert.equal(await switchOn(d, "Translate"), true);
          const body = await bodyText(d);
          assert.match(body, /Provider\s*Hunyuan-MT \(local\)/);
          assert.match(body, /Translate to\s*German/);
        }),
    },
    {
      tab: "speakers",
      name: "diarize by default",
      act: (d) => flip(d, "Diarize meetings by default"),
      store: ["ui", "diarizeDefault", true],
      effect: async (d) => {
        assert.equal(await stored(d, "app", "diarize"), true);
        await fileScreen(d, async () => assert.equal(await switchOn(d, "Speaker diarization"), true));
      },
    },
    {
      tab: "speakers",
      name: "max speakers",
      act: (d) => choose(d, "Max speakers", "3"),
      store: ["ui", "maxSpeakers", "3"],
    },
    {
      tab: "appearance",
      name: "dark palette",
      act: (d) => click(d, buttonText("Dark")),
      store: ["app", "theme", "dark"],
      effect: async (d) => {
        await until(
          "the dark palette",
          async () => (await d.executeScript("return document.documentElement.dataset.appearance")) === "dark",
        );
        await click(d, buttonText("Auto"));
        await until(
          "back to light",
          async () => (await d.executeScript("return document.documentElement.dataset.appearance")) === "light",
        );
      },
    },
    {
      tab: "appearance",
      name: "accent",
      act: (d) => click(d, byLabel("violet")),
      store: ["app", "accent", "#7c5cff"],
      effect: async (d) => {
        const accent = () =>
          d.executeScript(`return getComputedStyle(document.documentElement).getPropertyValue("--accent").trim()`);
        await until("the violet accent", async () => (await accent()) === "#7c5cff");
        await click(d, byLabel("default"));
        await until("the default accent", async () => (await accent()) !== "#7c5cff");
      },
    },
    { tab: "advanced", name: "beam", act: (d) => choose(d, "Beam size", "10"), store: ["ui", "beam", "10"] },
    {
      tab: "advanced",
      name: "voice activity",
      act: (d) => flip(d, "Neural VAD (Silero)"),
      store: ["ui", "vadEnabled", true],
      effect: (d) => click(d, byLabel("VAD model path")),
    },
    {
      tab: "advanced",
      name: "vocabulary",
      act: (d) => typeOver(d, byLabel("Custom vocabulary"), "Kubernetes, gRPC"),
      store: ["ui", "customVocab", "Kubernetes, gRPC"],
    },
    {
      tab: "advanced",
      name: "reset",
      act: (d) => click(d, buttonText("Reset")),
      store: ["ui", "beam", "5"],
      effect: async (d) => assert.equal(await stored(d, "ui", "customVocab"), "Kubernetes, gRPC"),
    },
  ];

  it("stores each tab's controls at once and changes what they govern", async () => {
    const { driver } = app;
    await openSettings(driver);
    for (const c of CONTROLS) {
      await openTab(driver, c.tab);
      await c.act(driver).catch(async (error) => {
        await screenshot(driver, "settings-failure");
        throw new Error(`${c.tab}: ${c.name}: ${error.name} ${error.message}`);
      });
      const [store, field, value] = c.store;
      if (value !== null) {
        await until(
          `${c.tab}: ${c.name} stored`,
          async () => JSON.stringify(await stored(driver, store, field)) === JSON.stringify(value),
        );
      }
      if (c.effect) await c.effect(driver);
    }
  });

  it("keeps every tab as a screenshot in both palettes", async () => {
    const { driver } = app;
    await openSettings(driver);
    for (const palette of ["light", "dark"]) {
      await openTab(driver, "appearance");
      await click(driver, buttonText(palette === "light" ? "Light" : "Dark"));
      await until(
        `the ${palette} palette`,
        async () => (await driver.executeScript("return document.documentElement.dataset.appearance")) === palette,
      );
      for (const tab of TABS) {
        await openTab(driver, tab);
        await until(
          `the ${tab} tab with its lists read`,
          async () =>
            (await driver.findElements(By.css(`[role="tabpanel"][data-tab="${tab}"]`))).length === 1 &&
            (await driver.findElements(By.css('[role="tabpanel"] [aria-busy="true"]'))).length === 0,
        );
        // Two frames, so that the picture shows the tab just drawn.
        await driver.executeAsyncScript(
          "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));",
        );
        await screenshot(driver, `settings-${tab}-${palette}`);
      }
    }
    await openTab(driver, "appearance");
    await click(driver, buttonText("Light"));
  });

  it("advises a model from the system's figures, fetches speech models with progress and makes one active", async () => {
    const { driver } = app;
    await openSettings(driver);
    await openTab(driver, "models");
    const card = await until("the advice", async () => {
      const found = await driver.findElements(byLabel("Recommendation"));
      return found.length > 0 ? found[0] : null;
    });
    const advice = await card.getText();
    assert.match(advice, /Recommended for your PC: Whisper (Tiny|Base|Small|Turbo)/);
    assert.ok(advice.includes(`${cpus().length} cores · `), advice);
    // The compute-device note ends in an answer too, the same one when nothing is found.
    await openTab(driver, "general");
    const note = await until("the compute-device note's answer", async () => {
      const text = await bodyText(driver);
      return text.includes("Detecting available GPU…") ? null : (/Detected: .+/.exec(text)?.[0] ?? null);
    });
    const listed = await invokeInPage(driver, "get_gpu_devices");
    if (advice.includes("no GPU detected") && listed.ok && listed.value.length === 0)
      assert.equal(note, "Detected: none");
    await openTab(driver, "models");

    await watchRow(driver, "whisper-tiny");
    await click(driver, byLabel("Get Whisper Tiny"));
    await until("Whisper Tiny on disk", async () => (await rowText(driver, "whisper-tiny")).includes("Select"), 400);
    const seen = (await driver.executeScript("return window.__seen['whisper-tiny']")).map(Number);
    assert.ok(seen.length >= 3 && seen.some((p) => p > 1 && p < 100), JSON.stringify(seen));
    assert.ok(
      hub.requests.some((u) => u.endsWith("ggml-tiny.bin")),
      JSON.stringify(hub.requests),
    );

    await (await row(driver, "whisper-tiny")).click();
    await until("Whisper Tiny active", async () => (await rowText(driver, "whisper-tiny")).includes("Active"));
    assert.equal((await stored(driver, "app", "model")).id, "whisper-tiny");

    // The active model is the one the screens use, and their model menu offers it at once.
    await closeSettings(driver);
    await openScreen(driver, "Link");
    await until("the Link screen's model", async () => /Model:\s*Whisper Tiny/.test(await bodyText(driver)));
    await click(driver, buttonText("Change"));
    await click(driver, By.xpath('//*[@role="menuitemradio"][.//span[normalize-space(.)="Whisper Tiny"]]'));
    await click(driver, buttonText("Change"));
    await click(driver, buttonText("Download more models…"));
    await until(
      "the Models tab",
      async () => (await driver.findElements(By.css('[role="tabpanel"][data-tab="models"]'))).length === 1,
    );

    // Dismissed for good: gone after the sheet is opened again; the chip stays.
    await click(driver, By.css('[aria-label="Recommendation"] [title="Dismiss"]'));
    await closeSettings(driver);
    await openSettings(driver);
    await openTab(driver, "models");
    await until("the list", async () => (await rowText(driver, "whisper-base")).length > 0);
    assert.equal((await driver.findElements(byLabel("Recommendation"))).length, 0);
    assert.equal(await driver.executeScript(`return localStorage.getItem("orlavinth.advisor.dismissed.v1")`), "1");
    assert.equal(
      (await driver.findElements(By.xpath('//*[contains(@class,"chip")][normalize-space(.)="For your PC"]'))).length,
      1,
    );
  });

  it("fetches a summary model, selects it, and deletes it only after the question", async () => {
    const { driver } = app;
    await openSettings(driver);
    await openTab(driver, "ai");
    const id = "qwen3-0.6b-q8";
    await until("the summary list", async () => (await rowText(driver, id)).includes("Get"));
    assert.equal((await driver.findElements(By.css('[data-model="hy-mt1.5-1.8b"]'))).length, 0);
    await watchRow(driver, id);
    await click(driver, byLabel("Get Qwen3 0.6B Q8"));
    await until("the summary model on disk", async () => (await rowText(driver, id)).includes("Select"), 400);
    const seen = (await driver.executeScript(`return window.__seen[arguments[0]]`, id)).map(Number);
    assert.ok(
      seen.some((p) => p > 1 && p < 100),
      JSON.stringify(seen),
    );
    assert.ok(
      hub.requests.some((u) => u.endsWith("Qwen3-0.6B-Q8_0.gguf")),
      JSON.stringify(hub.requests),
    );

    await (await row(driver, id)).click();
    await until("the summary model active", async () => (await rowText(driver, id)).includes("Active"));
    assert.equal(await stored(driver, "app", "summaryModel"), id);

    const remove = By.css(`[data-model="${id}"] [title="Delete model from disk"]`);
    await click(driver, remove);
    await waitForText(driver, "Delete this summary model from disk? You can re-download it later.");
    await click(driver, By.css(".sheet.dialog .btn:not(.primary)"));
    assert.ok((await rowText(driver, id)).includes("Active"));
    await click(driver, remove);
    await click(driver, By.css(".sheet.dialog .btn.primary"));
    await until("the row offers Get again", async () => (await rowText(driver, id)).includes("Get"));
    assert.equal(await stored(driver, "app", "summaryModel"), id);

    // The disk agrees: the tab shown again lists it as absent.
    await openTab(driver, "general");
    await openTab(driver, "ai");
    await until("still absent", async () => (await rowText(driver, id)).includes("Get"));
  });
});
