// The real windows: three views from the embedded front end, the bridge, events, storage, origin checks.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, switchToView } from "../lib/app.mjs";
import { until } from "../lib/screens.mjs";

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
    // Each window hears the events in the order they were sent: by the last one, to all, a main-only event that
    // went astray would have come too.
    for (const [event, target] of [
      ["test:all", "all"],
      ["transcribe_progress", "main"],
      ["new_segment", "main"],
      ["test:last", "all"],
    ]) {
      const r = await invokeInPage(driver, "plugin:test-hooks|emit", { event, payload: { tricky }, target });
      assert.equal(r.ok, true, JSON.stringify(r));
    }
    for (const [label, fragment] of Object.entries(VIEWS)) {
      await switchToView(driver, fragment);
      const seen = await until(`the last event in ${label}`, async () => {
        const all = await driver.executeScript("return window.__seen");
        return all.some((m) => m.event === "test:last") ? all : null;
      });
      const names = seen.map((m) => m.event).sort();
      assert.deepEqual(
        names,
        label === "main" ? ["new_segment", "test:all", "test:last", "transcribe_progress"] : ["test:all", "test:last"],
      );
      for (const m of seen) assert.equal(m.payload.tricky, tricky);
    }
  });

  it("refuses pages and frames of another origin", async () => {
    const { driver } = app;
    const requests = [];
    const server = createServer((req, res) => {
      requests.push(req.url);
      res.setHeader("content-type", "text/html");
      res.end("<html><body>outside</body></html>");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const outside = `http://127.0.0.1:${server.address().port}/evil.html`;
    try {
      await switchToView(driver, "");
      const before = await driver.getCurrentUrl();
      // A refused frame ends its load at once, with a blank page. A refused srcdoc frame has no load at all: the
      // frame of our own origin (the style sheet) added after it loads only once the srcdoc frame's script would have
      // run.
      const frames = await driver.executeAsyncScript(
        `const [outside, done] = arguments;
         const messages = [];
         addEventListener("message", (e) => messages.push(e.data));
         const loads = [];
         const make = (set, loaded) => {
           const f = document.createElement("iframe");
           if (loaded) loads.push(new Promise((resolve) => f.addEventListener("load", resolve, { once: true })));
           set(f);
           document.body.appendChild(f);
         };
         make((f) => (f.src = outside), true);
         make((f) => (f.src = "data:text/html,<script>parent.postMessage('x','*')</script>"), true);
         make((f) => (f.srcdoc = "<script>window.top.__srcdocRan = true</script>"), false);
         make((f) => (f.src = document.querySelector('link[rel="stylesheet"]').href), true);
         Promise.all(loads).then(() => {
           const fs = [...document.querySelectorAll("iframe")];
           const urls = fs.slice(0, 3).map((f) => { try { return f.contentWindow.location.href } catch (e) { return "blocked" } });
           done({ srcdocRan: !!window.__srcdocRan, messages, urls });
           fs.forEach((f) => f.remove());
         });`,
        outside,
      );
      assert.deepEqual(frames, { srcdocRan: false, messages: [], urls: ["about:blank", "about:blank", "about:blank"] });

      // The page asks the core for something right after: that call reaches the core after the navigation's
      // question, and a navigation let through would then be under way, which reading the address waits for.
      const answer = await driver.executeAsyncScript(
        `const [outside, done] = arguments;
         window.__stayed = true;
         window.location.href = outside;
         setTimeout(() => {
           const id = Math.floor(Math.random() * 1e9);
           addEventListener("orlavinth:reply", (e) => JSON.parse(e.detail).id === id && done(JSON.parse(e.detail)));
           dispatchEvent(new CustomEvent("orlavinth:invoke", { detail: JSON.stringify({ id, cmd: "plugin:app|name", args: {} }) }));
         }, 0);`,
        outside,
      );
      assert.equal(answer.value, "Orlavinth");
      assert.equal(await driver.getCurrentUrl(), before);
      assert.equal(await driver.executeScript("return window.__stayed"), true);
      assert.deepEqual(requests, []);
    } finally {
      server.close();
    }
  });
});
