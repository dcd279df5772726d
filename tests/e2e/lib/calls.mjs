// Calls a command through the page's bridge and fails the test unless it succeeds; returns its value. Records what
// the page's bridge carries, so that a test waits for the call or event it is about rather than for a while.
import assert from "node:assert/strict";
import { invokeInPage } from "./app.mjs";

export async function call(driver, cmd, args = {}) {
  const r = await invokeInPage(driver, cmd, args);
  assert.equal(r.ok, true, `${cmd}: ${JSON.stringify(r)}`);
  return r.value;
}

/**
 * From now on the page of the current view records the events it hears and every command it calls with the answer
 * it got. Installed once per page; a page loaded afresh needs it again.
 */
export async function recordBridge(driver) {
  await driver.executeScript(
    `if (window.__bridgeRecord) return;
     const record = (window.__bridgeRecord = { heard: [], calling: new Map(), answered: [] });
     const parse = (e) => { try { return JSON.parse(e.detail); } catch { return null; } };
     addEventListener("orlavinth:event", (e) => {
       const m = parse(e);
       if (m) record.heard.push({ event: m.event, payload: m.payload });
     });
     addEventListener("orlavinth:invoke", (e) => {
       const m = parse(e);
       if (m) record.calling.set(m.id, { cmd: m.cmd, args: m.args });
     });
     addEventListener("orlavinth:reply", (e) => {
       const r = parse(e);
       const c = r && record.calling.get(r.id);
       if (!c) return;
       record.calling.delete(r.id);
       record.answered.push({ ...c, ok: r.ok, value: r.value ?? null, error: r.error ?? null });
     });`,
  );
}

/** The payloads of the recorded events named `event`, in the order heard. */
export const heard = (driver, event) =>
  driver.executeScript(
    "return window.__bridgeRecord.heard.filter((m) => m.event === arguments[0]).map((m) => m.payload)",
    event,
  );

/** The recorded calls of `cmd` that have been answered, in the order answered: {args, ok, value, error}. */
export const answered = (driver, cmd) =>
  driver.executeScript("return window.__bridgeRecord.answered.filter((c) => c.cmd === arguments[0])", cmd);

/** How many calls of `cmd` the page has made since recording began, answered or not. */
export const calls = (driver, cmd) =>
  driver.executeScript(
    `const r = window.__bridgeRecord;
     return r.answered.filter((c) => c.cmd === arguments[0]).length +
       [...r.calling.values()].filter((c) => c.cmd === arguments[0]).length;`,
    cmd,
  );
