// The real windows: three views from the embedded front end, the bridge, events, storage, origin checks.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, switchToView } from "../lib/app.mjs";

const VIEWS = { main: "", dict: "dictation", pip: "pip" };

describe("application shell", () => {
  let app;
  before(async () => {
    app = await launchApp({ env: { ORLAVINTH_TEST_HOOKS: "1" } });
  });
  after(async () => app && (await app.quit()));

  it("reaches all three views, each named by its window label", async () => {
    for (const [label, fragment] of Object.entries(VIEWS)) {
      await switchToView(app.driver, fragment);
      const seen = await app.driver.executeScript(
        "return {label: window.__ORLAVINTH_WINDOW__.label, root: !!document.getElementById('root'), " +
          "visible: document.visibilityState}",
      );
      assert.equal(seen.label, label);
      assert.equal(seen.root, true);
      assert.equal(seen.visible, label === "main" ? "visible" : "hidden");
    }
  });

  it("answers sync and async commands and gives the exact argument errors", async () => {
    const { driver } = app;
    await switchToView(driver, "");
    const sync = await invokeInPage(driver, "get_build_features");
    assert.equal(sync.ok, true);
    assert.deepEqual(sync.value, []);
    const async_ = await invokeInPage(driver, "request_system_audio_permission");
    assert.equal(async_.ok, true);
    assert.equal(async_.value, true);

    const cases = [
      ["get_Build_features", {}, "Command get_Build_features not found"],
      ["get_build_features ", {}, "Command get_build_features  not found"],
      [
        "transcribe_with_dolphin",
        {},
        "invalid args `audioPath` for command `transcribe_with_dolphin`: " +
          "command transcribe_with_dolphin missing required key audioPath",
      ],
      [
        "is_online",
        { timeout: "soon" },
        'invalid args `timeout` for command `is_online`: invalid type: string "soon", expected u64',
      ],
      [
        "save_text_file",
        { req: "x" },
        'invalid args `req` for command `save_text_file`: invalid type: string "x", expected struct SaveTextReq',
      ],
    ];
    for (const [cmd, args, text] of cases) {
      const r = await invokeInPage(driver, cmd, args);
      assert.equal(r.ok, false, cmd);
      assert.equal(r.error, text);
    }
  });

  it("carries core events to all windows, and main-only events to main alone", async () => {
    const { driver } = app;
    const tricky = 'quote " backslash \\ line\u2028sep </script><script>alert(1)</script> ünï';
    for (const fragment of Object.values(VIEWS)) {
      await switchToView(driver, fragment);
      await driver.executeScript(
        `window.__seen = [];
         window.addEventListener("orlavinth:event", (e) => window.__seen.push(JSON.parse(e.detail)));`,
      );
    }
    await switchToView(driver, "");
    for (const [event, target] of [
      ["test:all", "all"],
      ["transcribe_progress", "main"],
      ["new_segment", "main"],
    ]) {
      const r = await invokeInPage(driver, "plugin:test-hooks|emit", { event, payload: { tricky }, target });
      assert.equal(r.ok, true, JSON.stringify(r));
    }
    for (const [label, fragment] of Object.entries(VIEWS)) {
      await switchToView(driver, fragment);
      let seen = [];
      for (let i = 0; i < 100 && seen.length < (label === "main" ? 3 : 1); i++) {
        seen = await driver.executeScript("return window.__seen");
        await new Promise((r) => setTimeout(r, 20));
      }
      await new Promise((r) => setTimeout(r, 100));
      seen = await driver.executeScript("return window.__seen");
      const names = seen.map((m) => m.event).sort();
      assert.deepEqual(names, label === "main" ? ["new_segment", "test:all", "transcribe_progress"] : ["test:all"]);
      for (const m of seen) assert.equal(m.payload.tricky, tricky);
    }
  });

  it("refuses pages and frames of another origin", async () => {
    const { driver } = app;
    const server = createServer((req, res) => {
      res.setHeader("content-type", "text/html");
      res.end("<html><body>outside</body></html>");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const outside = `http://127.0.0.1:${server.address().port}/evil.html`;
    try {
      await switchToView(driver, "");
      const before = await driver.getCurrentUrl();
      const frames = await driver.executeAsyncScript(
        `const [outside, done] = arguments;
         const results = {};
         const make = (name, set) => {
           const f = document.createElement("iframe");
           set(f);
           document.body.appendChild(f);
           return f;
         };
         make("remote", (f) => (f.src = outside));
         make("data", (f) => (f.src = "data:text/html,<script>parent.postMessage('x','*')</script>"));
         make("srcdoc", (f) => (f.srcdoc = "<script>window.top.__srcdocRan = true</script>"));
         setTimeout(() => {
           const fs = [...document.querySelectorAll("iframe")];
           done({ srcdocRan: !!window.__srcdocRan, urls: fs.map((f) => { try { return f.contentWindow.location.href } catch (e) { return "blocked" } }) });
           fs.forEach((f) => f.remove());
         }, 500);`,
        outside,
      );
      assert.equal(frames.srcdocRan, false);
      for (const u of frames.urls) assert.ok(!u.startsWith("http://127.0.0.1"), u);

      await driver.executeScript("window.location.href = arguments[0]", outside);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await driver.getCurrentUrl(), before);
    } finally {
      server.close();
    }
  });
});
