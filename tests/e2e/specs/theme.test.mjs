// The page of every window and its two palettes, in the real main window.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, switchToView } from "../lib/app.mjs";

const PALETTE = [
  "--accent",
  "--accent-text",
  "--accent-hover",
  "--accent-press",
  "--on-accent",
  "--window-bg",
  "--sidebar",
  "--toolbar",
  "--content",
  "--card",
  "--card-hover",
  "--card-solid",
  "--inset",
  "--inset-hover",
  "--control",
  "--control-shadow",
  "--glass-rim",
  "--hairline",
  "--hairline-strong",
  "--text-1",
  "--text-2",
  "--text-3",
  "--text-4",
  "--sel-fill",
  "--sel-soft",
  "--shadow-window",
  "--shadow-card",
  "--shadow-pop",
  "--waveform",
  "--waveform-dim",
  "--focus-ring",
  "--sheet-bg",
];

describe("visual theme", () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => app && (await app.quit()));

  const palette = () =>
    app.driver.executeScript(
      `const style = getComputedStyle(document.documentElement);
       return Object.fromEntries(arguments[0].map((name) => [name, style.getPropertyValue(name).trim()]));`,
      PALETTE,
    );

  it("serves the page light, then switches every palette variable to dark without a reload", async () => {
    const { driver } = app;
    await switchToView(driver, "");
    // The shell sets the stored appearance once it has mounted; flipping it before then would be undone.
    await driver.executeAsyncScript(
      `const done = arguments[0];
       const frames = (n) => (n === 0 ? done() : requestAnimationFrame(() => frames(n - 1)));
       const wait = () => (document.querySelector("nav") ? frames(2) : setTimeout(wait, 50));
       wait();`,
    );
    const page = await driver.executeScript(
      `const html = document.documentElement;
       return {lang: html.lang, appearance: html.dataset.appearance, title: document.title,
               charset: document.characterSet, root: !!document.getElementById("root"),
               viewport: document.querySelector('meta[name="viewport"]')?.content};`,
    );
    assert.deepEqual(page, {
      lang: "en",
      appearance: "light",
      title: "Orlavinth",
      charset: "UTF-8",
      root: true,
      viewport: "width=device-width, initial-scale=1.0",
    });

    const light = await palette();
    assert.equal(light["--accent"], "#319093");
    assert.equal(light["--sel-fill"], "#319093");

    await driver.executeScript(`window.__sameDocument = true; document.documentElement.dataset.appearance = "dark";`);
    const dark = await palette();
    assert.equal(dark["--accent"], "#3aa7aa");
    assert.equal(dark["--sel-fill"], "#3aa7aa");
    for (const name of PALETTE) {
      assert.ok(dark[name], `${name} is defined`);
      assert.notEqual(dark[name], light[name], `${name} changes with the appearance`);
    }
    // A rule of the stylesheet follows at once: the body's text colour is --text-1.
    assert.equal(
      await driver.executeScript("return getComputedStyle(document.body).color"),
      "rgba(255, 255, 255, 0.92)",
    );
    assert.equal(await driver.executeScript("return window.__sameDocument"), true);

    await driver.executeScript(`document.documentElement.dataset.appearance = "light";`);
    assert.deepEqual(await palette(), light);
  });
});
