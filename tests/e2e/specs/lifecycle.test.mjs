// Runs of the whole application: storage that survives a restart, and nothing left running after quit.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { invokeInPage, launchApp, runningApps, switchToView, removeTree } from "../lib/app.mjs";
import { heard, recordBridge } from "../lib/calls.mjs";
import { until } from "../lib/screens.mjs";

describe("application lifecycle", () => {
  it("keeps localStorage and IndexedDB across runs and shares them between windows", async () => {
    const value = `kept-${Date.now()}`;
    // Other suites run instances side by side; a data folder of our own keeps their web storage out of this.
    const dataHome = mkdtempSync(join(tmpdir(), "orlavinth-storage-"));
    const env = { XDG_DATA_HOME: dataHome };
    const first = await launchApp({ env });
    try {
      await switchToView(first.driver, "");
      await first.driver.executeAsyncScript(
        `const [value, done] = arguments;
         localStorage.setItem("orlavinth.e2e", value);
         const open = indexedDB.open("e2e", 1);
         open.onupgradeneeded = () => open.result.createObjectStore("kv");
         open.onsuccess = () => {
           const tx = open.result.transaction("kv", "readwrite");
           tx.objectStore("kv").put(value, "k");
           tx.oncomplete = () => { open.result.close(); done(); };
         };`,
        value,
      );
      // The other window's storage hears of the change from the one it shares.
      await switchToView(first.driver, "pip");
      await until(
        "the value in the other window",
        async () => (await first.driver.executeScript('return localStorage.getItem("orlavinth.e2e")')) === value,
      );
    } finally {
      await first.quit();
    }

    const second = await launchApp({ env });
    try {
      await switchToView(second.driver, "");
      const seen = await second.driver.executeAsyncScript(
        `const done = arguments[0];
         const open = indexedDB.open("e2e", 1);
         open.onsuccess = () => {
           const req = open.result.transaction("kv").objectStore("kv").get("k");
           req.onsuccess = () => done({ ls: localStorage.getItem("orlavinth.e2e"), idb: req.result });
         };`,
      );
      assert.deepEqual(seen, { ls: value, idb: value });
    } finally {
      await second.quit();
      removeTree(dataHome);
    }
  });

  it("renders the embedded front end and leaves no process behind when it quits", async () => {
    const marker = `${process.pid}-${Date.now()}`;
    const app = await launchApp({ env: { ORLAVINTH_E2E_RUN: marker } });
    try {
      await switchToView(app.driver, "");
      // The page may still be rendering when its window is found.
      const rendered = await app.driver.wait(
        () =>
          app.driver.executeScript(
            'return document.querySelector("main.app") !== null && location.href.startsWith("orlavinth-app://localhost/")',
          ),
        60000,
      );
      assert.equal(rendered, true);
      assert.ok(runningApps(marker).length > 0);
    } finally {
      await app.quit();
    }
    await until("every process of the application ended", () => runningApps(marker).length === 0);
  });

  it("ends cleanly when it quits while a capture runs", async () => {
    // The capture's threads still hold the application when the window goes: they must end before it does.
    const home = mkdtempSync(join(tmpdir(), "orlavinth-quit-"));
    const marker = `${process.pid}-${Date.now()}-quit`;
    const app = await launchApp({
      env: { XDG_CONFIG_HOME: join(home, "config"), XDG_DATA_HOME: join(home, "data"), ORLAVINTH_E2E_RUN: marker },
    });
    try {
      await switchToView(app.driver, "");
      await recordBridge(app.driver);
      // The desktop's own sink, by loopback: loading a device of its own would renumber the devices of the suites
      // beside this one, which choose theirs by number. Another suite's device may still come or go between the
      // listing and the start, so a refused start is tried again.
      const started = await until(
        "a running capture",
        async () => {
          const devices = await invokeInPage(app.driver, "get_audio_devices");
          const output = devices.value.find((d) => !d.isInput && d.name.includes("Test-Sink"));
          assert.ok(output, JSON.stringify(devices));
          const reply = await invokeInPage(app.driver, "start_live_transcription", {
            outputDevice: output,
            translate: false,
            liveTranscribe: false,
            sessionTag: "quit",
          });
          return reply.ok ? reply : null;
        },
        5,
      );
      assert.equal(started.ok, true);
      await until("a few level readings", async () => (await heard(app.driver, "live_level")).length >= 3);
    } finally {
      await app.quit();
    }
    // Its log is complete once the application has ended.
    await until("the application to end", () => runningApps(marker).length === 0);
    const logs = join(home, "config", "com.orlavinth.app");
    const text = readdirSync(logs)
      .filter((f) => f.startsWith("log"))
      .map((f) => readFileSync(join(logs, f), "utf8"))
      .join("");
    assert.ok(text.includes("live transcription session ended"), "the session ended before the application");
    assert.ok(!text.includes("Crash exception"), "no crash at quit");
    removeTree(home);
  });
});
