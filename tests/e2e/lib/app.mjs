// Starts the real orlavinth under WebKitWebDriver and gives the test a selenium driver for it.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { networkInterfaces, tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Builder } from "selenium-webdriver";

export const BIN_DIR = process.env.ORLAVINTH_BIN_DIR;
if (!BIN_DIR) throw new Error("ORLAVINTH_BIN_DIR is not set; run through tests/e2e/run");
// The test desktop's network has loopback only, and a run that reaches for anything else fails there
// (tests/harness/desktop-session). Elsewhere nothing would catch it: the application is not started.
const outsideInterfaces = Object.keys(networkInterfaces()).filter((name) => name !== "lo");
if (outsideInterfaces.length > 0) {
  throw new Error(
    `the network has ${outsideInterfaces.join(", ")} besides loopback; run inside tests/harness/desktop-session`,
  );
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForDriver(port, child) {
  for (let i = 0; i < 1200; i++) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error("WebKitWebDriver did not start");
}

// Launches the application; returns {driver, quit, stopDriver}. `env` adds variables for the app. Suites run side by side:
// each launch gets a runtime folder of its own, so it is the one running instance there, unless `env` names one.
// `binary` runs another copy of the program than the build's.
// Outside services the application reaches on its own (model downloads at start, link checks): a dead loopback
// port unless the test serves them.
const OFFLINE = {
  ORLAVINTH_MODEL_HUB_ORIGIN: "http://127.0.0.1:9",
  ORLAVINTH_CODE_HOST_ORIGIN: "http://127.0.0.1:9",
  ORLAVINTH_CODE_HOST_API_ORIGIN: "http://127.0.0.1:9",
  ORLAVINTH_MYMEMORY_ORIGIN: "http://127.0.0.1:9",
  ORLAVINTH_GOOGLE_TRANSLATE_ORIGIN: "http://127.0.0.1:9",
  ORLAVINTH_ONLINE_PROBES: "127.0.0.1:9",
};

export async function launchApp({ args = [], env: given = {}, binary = `${BIN_DIR}/orlavinth` } = {}) {
  const env = { ...OFFLINE, ...given };
  const port = await freePort();
  const runtimeDir = env.XDG_RUNTIME_DIR ? null : mkdtempSync(join(tmpdir(), "orlavinth-runtime-"));
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    stdio: ["ignore", "ignore", "inherit"],
    env: { ...process.env, ...(runtimeDir ? { XDG_RUNTIME_DIR: runtimeDir } : {}), ...env },
  });
  await waitForDriver(port, driverProcess);
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "orlavinth",
      "webkitgtk:browserOptions": { binary, args },
    })
    .build();
  // A command run through the page (a whole transcription) may take minutes on a busy machine.
  await driver.manage().setTimeouts({ script: 180_000 });
  const stopDriver = async () => {
    driverProcess.kill("SIGTERM");
    await new Promise((r) => (driverProcess.exitCode !== null ? r() : driverProcess.once("exit", r)));
    if (runtimeDir) rmSync(runtimeDir, { recursive: true, force: true });
  };
  const quit = async () => {
    try {
      await driver.quit();
    } finally {
      await stopDriver();
    }
  };
  // `stopDriver` is for an application that has already ended on its own: its session cannot be quit.
  return { driver, quit, stopDriver };
}

/**
 * A work folder of the test's own, named from `prefix`, and the environment that keeps the application's
 * configuration, data, runtime and temporary files inside it: {work, env}.
 */
export function privateFolders(prefix) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  const runtime = join(work, "runtime");
  mkdirSync(runtime, { mode: 0o700 });
  const env = {
    XDG_CONFIG_HOME: join(work, "config"),
    XDG_DATA_HOME: join(work, "data"),
    XDG_RUNTIME_DIR: runtime,
    TMPDIR: work,
  };
  return { work, env };
}

// The processes of this build's orlavinth whose environment holds ORLAVINTH_E2E_RUN=<marker>: other suites run
// instances of their own at the same time.
export function runningApps(marker) {
  let pids;
  try {
    pids = execFileSync("pgrep", ["-f", `${BIN_DIR}/orlavinth`], { encoding: "utf8" })
      .trim()
      .split("\n");
  } catch {
    return [];
  }
  return pids.filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`ORLAVINTH_E2E_RUN=${marker}`);
    } catch {
      return false; // already gone
    }
  });
}

/** The entries of the application's log in the configuration folder `configHome` (its XDG_CONFIG_HOME), oldest first. */
export function logEntries(configHome) {
  const folder = join(configHome, "com.orlavinth.app");
  let names;
  try {
    names = readdirSync(folder).filter((f) => f.startsWith("log_"));
  } catch {
    return []; // not written yet
  }
  return names
    .sort()
    .flatMap((f) => readFileSync(join(folder, f), "utf8").split("\n"))
    .flatMap((line) => {
      try {
        return [JSON.parse(line)];
      } catch {
        return []; // the end of the file, or a line still being written
      }
    });
}

// Removes a folder the application wrote in. Its web processes may still add cache files for a moment after it
// quit, and a removal that has already emptied a folder would then fail on it however long it retried: so the whole
// removal starts over, listing the folder afresh.
export function removeTree(path) {
  for (let attempt = 1; ; attempt++) {
    try {
      rmSync(path, { recursive: true, force: true });
      return;
    } catch (e) {
      if (!["ENOTEMPTY", "EBUSY"].includes(e.code) || attempt === 100) throw e;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
    }
  }
}

// Switches to the window whose URL ends with the given fragment ("" for main).
export async function switchToView(driver, fragment) {
  for (let attempt = 0; attempt < 600; attempt++) {
    for (const handle of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(handle);
      const url = await driver.getCurrentUrl();
      const hash = new URL(url).hash.replace(/^#/, "");
      if (hash === fragment) return handle;
    }
    await sleep(50);
  }
  throw new Error(`no view with fragment "${fragment}"`);
}

// Calls a command through the page's real bridge (the same DOM protocol as ui/src/ipc).
export async function invokeInPage(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     const id = Math.floor(Math.random() * 1e9);
     const onReply = (e) => {
       const r = JSON.parse(e.detail);
       if (r.id !== id) return;
       window.removeEventListener("orlavinth:reply", onReply);
       done(r);
     };
     window.addEventListener("orlavinth:reply", onReply);
     window.dispatchEvent(new CustomEvent("orlavinth:invoke", {detail: JSON.stringify({id, cmd, args})}));`,
    cmd,
    args,
  );
}
