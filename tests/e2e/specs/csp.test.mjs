// The page's content security policy in the real main window: our own scripts run, injected ones do not.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, switchToView } from "../lib/app.mjs";
import { until } from "../lib/screens.mjs";

describe("content security policy", () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => app && (await app.quit()));

  it("runs the page's own module and the bridge, but no inline script, inline handler or eval", async () => {
    const { driver } = app;
    await switchToView(driver, "");
    // The bundled module renders the shell (soon after load) and the bridge answers.
    const product = () =>
      driver.executeScript(`return document.querySelector("#root .tb-product")?.textContent ?? null;`);
    assert.equal(await until("the rendered shell", product), "Orlavinth");
    const reply = await invokeInPage(driver, "plugin:app|name");
    assert.deepEqual([reply.ok, reply.value], [true, "Orlavinth"]);

    // An inline script would run as it is added; an inline handler runs before the listener our own script adds to
    // the same image's event, which ends the wait.
    await driver.executeAsyncScript(
      `const done = arguments[0];
       const script = document.createElement("script");
       script.textContent = "window.__inlineScriptRan = true";
       document.body.appendChild(script);
       const holder = document.createElement("div");
       holder.innerHTML = '<img src="data:," onload="window.__inlineHandlerRan = true" onerror="window.__inlineHandlerRan = true">';
       const image = holder.querySelector("img");
       image.addEventListener("load", () => done());
       image.addEventListener("error", () => done());
       document.body.appendChild(holder);`,
    );
    const outcome = await driver.executeScript(
      `let evalRan;
       try { evalRan = window.eval("1 + 1") === 2; } catch { evalRan = false; }
       return { script: window.__inlineScriptRan === true, handler: window.__inlineHandlerRan === true, evalRan };`,
    );
    assert.deepEqual(outcome, { script: false, handler: false, evalRan: false });
  });
});
