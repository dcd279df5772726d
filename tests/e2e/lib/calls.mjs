// Calls a command through the page's bridge and fails the test unless it succeeds; returns its value.
import assert from "node:assert/strict";
import { invokeInPage } from "./app.mjs";

export async function call(driver, cmd, args = {}) {
  const r = await invokeInPage(driver, cmd, args);
  assert.equal(r.ok, true, `${cmd}: ${JSON.stringify(r)}`);
  return r.value;
}
