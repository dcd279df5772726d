// The file, HTTP, store and opener plug-ins and the asset protocol as the real windows meet them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, get } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { call } from "../lib/calls.mjs";
import { until } from "../lib/screens.mjs";

const VIEWS = ["", "dictation", "pip"];

// A private home and XDG folders, so the app's files and single-instance socket are this suite's alone.
function privateDesktop() {
  const root = mkdtempSync(join(tmpdir(), "orlavinth-plugins-"));
  const dirs = {};
  for (const name of ["home", "config", "data", "cache", "state", "runtime", "tmp"]) {
    dirs[name] = join(root, name);
    mkdirSync(dirs[name]);
  }
  chmodSync(dirs.runtime, 0o700);
  const env = {
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_STATE_HOME: dirs.state,
    XDG_RUNTIME_DIR: dirs.runtime,
    TMPDIR: dirs.tmp,
  };
  const remove = () => removeTree(root);
  return { root, dirs, env, remove };
}

const unb64 = (text) => Buffer.from(text, "base64").toString();

// A loopback server: each /stream response sends a first part and holds the rest until `release`; /endless never
// ends.
function streamingServer() {
  const held = [];
  const release = () => held.splice(0).forEach((finish) => finish());
  let endlessClosed;
  const closed = new Promise((r) => (endlessClosed = r));
  const server = createServer((req, res) => {
    if (req.url === "/stream") {
      res.writeHead(200, { "content-type": "text/plain", "x-e2e": "yes" });
      res.write("first");
      held.push(() => res.end("second"));
    } else if (req.url === "/endless") {
      res.writeHead(200, { "content-type": "application/octet-stream" });
      const timer = setInterval(() => res.write(Buffer.alloc(4096, 120)), 5);
      res.on("close", () => {
        clearInterval(timer);
        endlessClosed();
      });
    } else {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
        release,
        closed,
        stop: () => {
          release();
          server.closeAllConnections();
          return new Promise((r) => server.close(r));
        },
      }),
    ),
  );
}

describe("framework plug-ins for files, HTTP, settings and links", () => {
  let desktop;
  let app;
  before(async () => {
    desktop = privateDesktop();
    writeFileSync(join(desktop.dirs.home, ".orlavinthrc"), "hidden setting\n");
    app = await launchApp({ env: desktop.env });
  });
  after(async () => {
    if (app) await app.quit();
    desktop?.remove();
  });

  it("reads a hidden file in the home folder and refuses file: links, from every window", async () => {
    const { driver } = app;
    for (const fragment of VIEWS) {
      await switchToView(driver, fragment);
      const text = await call(driver, "plugin:fs|read_text_file", { path: join(desktop.dirs.home, ".orlavinthrc") });
      assert.equal(text, "hidden setting\n", fragment);
      const viaBase = await call(driver, "plugin:fs|read_text_file", {
        path: ".orlavinthrc",
        options: { baseDir: 21 },
      });
      assert.equal(viaBase, "hidden setting\n", fragment);

      const refused = await invokeInPage(driver, "plugin:opener|open_url", { url: "file:///etc/passwd" });
      assert.deepEqual(refused, { ...refused, ok: false, error: "Not allowed to open url file:///etc/passwd" });
      const missing = await invokeInPage(driver, "plugin:fs|read_text_file", {});
      assert.equal(missing.ok, false);
      assert.match(missing.error, /missing required key path/);
    }
  });

  it("streams a fetched body and cancels another mid-body", async () => {
    const server = await streamingServer();
    try {
      const { driver } = app;
      for (const fragment of VIEWS) {
        await switchToView(driver, fragment);
        const rid = await call(driver, "plugin:http|fetch", {
          clientConfig: { method: "GET", url: server.url("/stream"), headers: [], data: null },
        });
        const head = await call(driver, "plugin:http|fetch_send", { rid });
        assert.equal(head.status, 200);
        assert.ok(
          head.headers.some(([k, v]) => k.toLowerCase() === "x-e2e" && v === "yes"),
          JSON.stringify(head),
        );
        // The server holds the rest back until the first part has reached the page.
        let first = "";
        while (first.length < 5) {
          const chunk = await call(driver, "plugin:http|fetch_read_body", { rid: head.rid });
          assert.equal(chunk.done, false);
          first += unb64(chunk.data);
        }
        assert.equal(first, "first", fragment);
        server.release();
        let rest = "";
        for (;;) {
          const chunk = await call(driver, "plugin:http|fetch_read_body", { rid: head.rid });
          rest += unb64(chunk.data);
          if (chunk.done) break;
        }
        assert.equal(rest, "second", fragment);
      }

      await switchToView(driver, "");
      const rid = await call(driver, "plugin:http|fetch", {
        clientConfig: { method: "GET", url: server.url("/endless"), headers: [], data: null },
      });
      const head = await call(driver, "plugin:http|fetch_send", { rid });
      await call(driver, "plugin:http|fetch_read_body", { rid: head.rid });
      await call(driver, "plugin:http|fetch_cancel_body", { rid: head.rid });
      await server.closed; // the transfer stopped: the server saw the connection go
      const after_ = await invokeInPage(driver, "plugin:http|fetch_read_body", { rid: head.rid });
      assert.equal(after_.ok, false);

      const refused = await invokeInPage(driver, "plugin:http|fetch", {
        clientConfig: { method: "GET", url: "file:///etc/passwd", headers: [], data: null },
      });
      assert.deepEqual({ ok: refused.ok, error: refused.error }, { ok: false, error: "scheme file not supported" });
    } finally {
      await server.stop();
    }
  });

  it("plays and seeks local WAV and MP3 files through the asset protocol", async () => {
    const media = join(desktop.root, "media");
    mkdirSync(media);
    const wav = join(media, "tone one.wav");
    const mp3 = join(media, "tone #2.mp3");
    const tone = ["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3"];
    execFileSync("ffmpeg", [...tone, "-ar", "16000", wav]);
    execFileSync("ffmpeg", [...tone, "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "64k", mp3]);

    const { driver } = app;
    await switchToView(driver, "");
    // The media player loads no custom scheme: the asset protocol names the loopback relay that serves it.
    const base = await driver.executeAsyncScript(
      `const done = arguments[0];
       fetch("asset://localhost/").then((r) => r.text()).then(done, (e) => done("failed: " + e));`,
    );
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/$/);
    for (const file of [wav, mp3]) {
      const result = await driver.executeAsyncScript(
        `const [src, done] = arguments;
         const audio = new Audio();
         audio.muted = true;
         const fail = (what) => done({ error: what + " " + (audio.error && audio.error.message) });
         audio.onerror = () => fail("error");
         audio.onloadedmetadata = () => {
           const duration = audio.duration;
           audio.onseeked = () => {
             const seekedTo = audio.currentTime;
             const seekable = audio.seekable.length ? audio.seekable.end(0) : 0;
             audio.ontimeupdate = () => {
               if (audio.currentTime <= seekedTo) return;
               audio.ontimeupdate = null;
               audio.pause();
               done({ duration, seekedTo, seekable, played: audio.currentTime });
             };
             audio.play().catch((e) => fail("play " + e));
           };
           audio.currentTime = 2;
         };
         audio.src = src;`,
        base + encodeURIComponent(file),
      );
      assert.equal(result.error, undefined, `${file}: ${result.error}`);
      assert.ok(Math.abs(result.duration - 3) < 0.15, `${file}: duration ${result.duration}`);
      assert.ok(Math.abs(result.seekedTo - 2) < 0.15, `${file}: seeked to ${result.seekedTo}`);
      assert.ok(result.seekable > 2.5, `${file}: seekable to ${result.seekable}`);
      assert.ok(result.played > result.seekedTo, `${file}: ${JSON.stringify(result)}`);
    }

    // The asset protocol itself answers ranges with the file's type.
    const range = await driver.executeAsyncScript(
      `const [src, done] = arguments;
       fetch(src, { headers: { Range: "bytes=4-11" } }).then(
         async (r) => done({ status: r.status, type: r.headers.get("content-type"), text: await r.text() }),
         (e) => done({ error: String(e) }));`,
      `asset://localhost/${encodeURIComponent(wav)}`,
    );
    assert.deepEqual(range, { status: 206, type: "audio/wav", text: readFileSync(wav).subarray(4, 12).toString() });

    const missing = await driver.executeAsyncScript(
      `const [src, done] = arguments;
       const audio = new Audio(src);
       audio.onerror = () => done("error");
       audio.onloadedmetadata = () => done("loaded");`,
      base + encodeURIComponent("/nonexistent/x.wav"),
    );
    assert.equal(missing, "error");

    // Without the token, or under another host name, the relay serves nothing.
    const { port, pathname } = new URL(base);
    const file = encodeURIComponent(wav);
    const status = (path, headers = {}) =>
      new Promise((resolve, reject) =>
        get({ host: "127.0.0.1", port, path, headers }, (res) => {
          res.resume();
          resolve(res.statusCode);
        }).on("error", reject),
      );
    assert.equal(await status(`${pathname}${file}`), 200);
    assert.equal(await status(`/${"0".repeat(64)}/${file}`), 404);
    assert.equal(await status(`/${file}`), 404);
    assert.equal(await status(`${pathname}${file}`, { host: `localhost:${port}` }), 404);
  });
});

describe("the store plug-in across a restart", () => {
  it("keeps what was set and saved, and what was left to the automatic save", async () => {
    const desktop = privateDesktop();
    const file = join(desktop.dirs.config, "com.orlavinth.app", "e2e-store.json");
    try {
      const first = await launchApp({ env: desktop.env });
      try {
        await switchToView(first.driver, "pip");
        const rid = await call(first.driver, "plugin:store|load", { path: "e2e-store.json" });
        await call(first.driver, "plugin:store|set", { rid, key: "saved", value: { n: 1 } });
        await call(first.driver, "plugin:store|save", { rid });
        await call(first.driver, "plugin:store|set", { rid, key: "auto", value: "later" });
        // Written shortly after the change, without a save.
        await until("the automatic save", () => JSON.parse(readFileSync(file, "utf8")).auto === "later");
      } finally {
        await first.quit();
      }

      const second = await launchApp({ env: desktop.env });
      try {
        await switchToView(second.driver, "");
        const rid = await call(second.driver, "plugin:store|load", { path: "e2e-store.json" });
        assert.deepEqual(await call(second.driver, "plugin:store|get", { rid, key: "saved" }), [{ n: 1 }, true]);
        assert.deepEqual(await call(second.driver, "plugin:store|get", { rid, key: "auto" }), ["later", true]);
        assert.deepEqual(await call(second.driver, "plugin:store|get", { rid, key: "never" }), [null, false]);
        assert.equal(await call(second.driver, "plugin:store|has", { rid, key: "auto" }), true);
      } finally {
        await second.quit();
      }
    } finally {
      desktop.remove();
    }
  });
});
