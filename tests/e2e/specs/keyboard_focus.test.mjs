// The keyboard in the real main window: the Settings sheet, a confirmation and the choice menus take the focus in,
// keep Tab inside, close on Escape and give the focus back to the control that opened them.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import { launchApp, privateFolders, removeTree, switchToView } from "../lib/app.mjs";
import { openScreen, readTranscript, seedTranscripts, transcriptRecord, until, waitForText } from "../lib/screens.mjs";

const SHEET = ".settings-sheet";
const SETTINGS_ITEM = 'nav [aria-label="Settings"]';

// Puts the keyboard on a control, as Tab presses would, once the page has drawn it.
async function focus(driver, css) {
  await until(`${css} drawn`, () => shown(driver, css));
  await driver.executeScript("document.querySelector(arguments[0]).focus()", css);
}

const hasFocus = (driver, css) =>
  driver.executeScript("return document.activeElement === document.querySelector(arguments[0])", css);

const shown = async (driver, css) => (await driver.findElements({ css })).length > 0;

// Every element that takes the focus from now on, in order.
async function trackFocus(driver) {
  await driver.executeScript(
    `window.__focusTrail = [];
     if (!window.__focusTracked) {
       window.__focusTracked = true;
       document.addEventListener("focusin", (e) => window.__focusTrail.push(e.target), true);
     }`,
  );
}

// Presses `key` (with Shift when asked) `times` times, each press waited for until it has moved the focus; fails
// unless every control it reached lies inside `scope`.
async function pressWithin(driver, scope, key, times, { shift = false } = {}) {
  await trackFocus(driver);
  for (let i = 1; i <= times; i++) {
    const press = driver.actions();
    if (shift) press.keyDown(Key.SHIFT);
    press.sendKeys(key);
    if (shift) press.keyUp(Key.SHIFT);
    await press.perform();
    await until(`the focus moved by press ${i}`, () =>
      driver.executeScript("return window.__focusTrail.length >= arguments[0]", i),
    );
  }
  const outside = await driver.executeScript(
    `return window.__focusTrail.filter((e) => !e.closest(arguments[0]))
       .map((e) => e.getAttribute("aria-label") || e.getAttribute("title") || e.textContent.trim().slice(0, 40) || e.tagName)`,
    scope,
  );
  assert.deepEqual(outside, [], `Tab left ${scope}`);
}

const pressKey = (driver, key) => driver.actions().sendKeys(key).perform();

// Opens what the control `opener` opens with Enter; resolves once `scope` is shown with the focus inside.
async function openWithEnter(driver, opener, scope) {
  await focus(driver, opener);
  await pressKey(driver, Key.ENTER);
  await until(`${scope} holding the focus`, () =>
    driver.executeScript("return !!document.activeElement?.closest(arguments[0])", scope),
  );
}

// Closes `scope` with Escape; resolves once it is gone and the focus is back on `opener`.
async function escapeTo(driver, scope, opener) {
  await pressKey(driver, Key.ESCAPE);
  await until(`${scope} closed`, async () => !(await shown(driver, scope)));
  await until(`the focus back on ${opener}`, () => hasFocus(driver, opener));
}

describe("Keyboard focus in the main window", () => {
  let work;
  let app;

  before(async () => {
    let env;
    ({ work, env } = privateFolders("orlavinth-focus-"));
    app = await launchApp({ env });
    await switchToView(app.driver, "");
  });

  after(async () => {
    if (app) await app.quit();
    if (work) removeTree(work);
  });

  it("keeps Tab inside the Settings sheet and its menus; Escape closes each and gives the focus back", async () => {
    const { driver } = app;
    await openWithEnter(driver, SETTINGS_ITEM, SHEET);
    // More presses than the sheet has controls, both ways round.
    await pressWithin(driver, SHEET, Key.TAB, 40);
    await pressWithin(driver, SHEET, Key.TAB, 10, { shift: true });

    const picker = `${SHEET} [title="App language"]`;
    await openWithEnter(driver, picker, '[role="menu"]');
    await pressWithin(driver, '[role="menu"]', Key.TAB, 8);
    await escapeTo(driver, '[role="menu"]', picker);
    assert.ok(await shown(driver, SHEET), "Escape in the menu closes only the menu");

    await escapeTo(driver, SHEET, SETTINGS_ITEM);
    // The next Tab goes on from the Settings item, not from the top of the page.
    await trackFocus(driver);
    await pressKey(driver, Key.TAB);
    await until("the focus moved on", () => driver.executeScript("return window.__focusTrail.length > 0"));
    const after = await driver.executeScript(
      `const item = document.querySelector(arguments[0]);
       return !!(item.compareDocumentPosition(document.activeElement) & Node.DOCUMENT_POSITION_FOLLOWING);`,
      SETTINGS_ITEM,
    );
    assert.ok(after, "the focus after the Settings item");
  });

  it("keeps Tab inside the delete confirmation, whose Escape still closes it and gives the focus back", async () => {
    const { driver } = app;
    await openScreen(driver, "History");
    await seedTranscripts(driver, [transcriptRecord({ id: "job-1", title: "Memo" })]);
    await openScreen(driver, "File");
    await openScreen(driver, "History");
    await waitForText(driver, "Memo");
    const remove = '[aria-label="Delete Memo"]';
    await openWithEnter(driver, remove, '[role="dialog"]');
    await pressWithin(driver, '[role="dialog"]', Key.TAB, 5);
    await escapeTo(driver, '[role="dialog"]', remove);
    assert.notEqual(await readTranscript(driver, "job-1"), null);
  });

  it("gives the focus back to a picker after Escape and after a choice in its menu", async () => {
    const { driver } = app;
    await openScreen(driver, "History");
    const picker = '[title="Filter"]';
    await openWithEnter(driver, picker, '[role="menu"]');
    await escapeTo(driver, '[role="menu"]', picker);

    await openWithEnter(driver, picker, '[role="menu"]');
    await driver.actions().sendKeys(Key.ARROW_DOWN, Key.ENTER).perform();
    await until("the menu closed", async () => !(await shown(driver, '[role="menu"]')));
    await until("the focus back on the picker", () => hasFocus(driver, picker));
    assert.match(await driver.findElement({ css: picker }).getText(), /Meetings/);
  });
});
