// The command permissions as the real windows meet them.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, switchToView } from "../lib/app.mjs";

describe("command permissions", () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => app && (await app.quit()));

  it("refuses framework commands outside the capability and lets the others through, from every window", async () => {
    const { driver } = app;
    for (const fragment of ["", "dictation", "pip"]) {
      await switchToView(driver, fragment);
      for (const key of ["plugin:window|set_size", "plugin:store|delete", "plugin:os|hostname", "plugin:nope|x"]) {
        const r = await invokeInPage(driver, key);
        assert.deepEqual({ ok: r.ok, error: r.error }, { ok: false, error: `Command ${key} not allowed by ACL` });
      }
      const emitted = await invokeInPage(driver, "plugin:event|emit", { event: "e2e:acl", payload: null });
      assert.equal(emitted.ok, true, JSON.stringify(emitted));
      // Allowed but not answered by any plug-in: the lookup runs past the check.
      const scopeMarker = await invokeInPage(driver, "plugin:fs|scope-app-index");
      assert.equal(scopeMarker.error, "Command plugin:fs|scope-app-index not found");
      const app_ = await invokeInPage(driver, "get_build_features");
      assert.equal(app_.ok, true, JSON.stringify(app_));
    }
  });
});
