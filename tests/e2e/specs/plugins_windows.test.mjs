// The front end's desktop plug-ins as the real windows meet them: the capability, the window operations on the
// X server under openbox, and the window state across a restart.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { call } from "../lib/calls.mjs";
import { until } from "../lib/screens.mjs";

const VIEWS = { main: "", dict: "dictation", pip: "pip" };
const TITLES = { main: "Orlavinth", dict: "Orlavinth \u2014 Dictation", pip: "Orlavinth \u2014 Live" };

function x(cmd, args) {
  return execFileSync(cmd, args, { encoding: "utf8" });
}

// Each launch carries a mark in its environment, so its windows are told apart from those of other suites on the
// same display and from those of an instance still ending.
let mark = null;
function launch(env) {
  mark = `ORLAVINTH_E2E_MARK=${randomUUID()}`;
  const [name, value] = mark.split("=");
  return launchApp({ env: { ...env, [name]: value } });
}

function ownedByThisLaunch(id) {
  const pid = x("xprop", ["-id", id, "_NET_WM_PID"]).match(/= (\d+)/)?.[1];
  if (!pid) return false;
  try {
    return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(mark);
  } catch {
    return false; // the process has gone
  }
}

// The X window of a label in the running launch, found by its exact title among the managed clients.
function xWindow(label) {
  const ids = x("xprop", ["-root", "_NET_CLIENT_LIST"]).match(/0x[0-9a-f]+/g) ?? [];
  for (const id of ids) {
    try {
      const name = x("xprop", ["-id", id, "_NET_WM_NAME"]);
      if (name.includes(`"${TITLES[label]}"`) && ownedByThisLaunch(id)) return id;
    } catch {
      // the window went away while we looked
    }
  }
  return null;
}

function geometry(id) {
  const info = x("xwininfo", ["-id", id]);
  const num = (key) => Number(info.match(new RegExp(`${key}:\\s+(-?\\d+)`))[1]);
  return {
    x: num("Absolute upper-left X"),
    y: num("Absolute upper-left Y"),
    width: num("Width"),
    height: num("Height"),
    mapped: /Map State: IsViewable/.test(info),
  };
}

function wmState(id) {
  return x("xprop", ["-id", id, "_NET_WM_STATE"]);
}

// The window manager's frame around a client: the child of the root that holds it.
function frameOf(id) {
  let current = id;
  for (;;) {
    const tree = x("xwininfo", ["-children", "-id", current]);
    const root = Number(tree.match(/Root window id: (0x[0-9a-f]+)/)[1]);
    const parent = Number(tree.match(/Parent window id: (0x[0-9a-f]+)/)[1]);
    if (parent === root) return Number(current);
    current = `0x${parent.toString(16)}`;
  }
}

// The top-level window the X server delivers pointer events at this point to, as xdotool reports it.
function topLevelUnderPointer(px, py) {
  x("xdotool", ["mousemove", String(px), String(py)]);
  const shell = x("xdotool", ["getmouselocation", "--shell"]);
  return frameOf(`0x${Number(shell.match(/WINDOW=(\d+)/)[1]).toString(16)}`);
}

describe("desktop plug-ins in the real windows", () => {
  let app;
  let configHome;
  before(async () => {
    // A configuration folder of its own, so the window state of these runs reaches no other suite.
    configHome = mkdtempSync(join(tmpdir(), "orlavinth-plugins-"));
    app = await launch({ XDG_CONFIG_HOME: configHome });
  });
  after(async () => {
    if (app) await app.quit();
    removeTree(configHome);
  });

  it("lets every window call the allowed keys, refuses the others and names unknown ones", async () => {
    const { driver } = app;
    for (const [label, fragment] of Object.entries(VIEWS)) {
      await switchToView(driver, fragment);
      assert.deepEqual(await call(driver, "plugin:window|get_all_windows"), ["main", "dict", "pip"]);
      assert.equal(await call(driver, "plugin:window|title"), TITLES[label]);
      assert.equal(await call(driver, "plugin:window|is_visible"), label === "main");
      assert.equal(await call(driver, "plugin:window|scale_factor"), 1);
      const monitor = await call(driver, "plugin:window|current_monitor");
      assert.deepEqual(monitor.size, { width: 1920, height: 1080 });
      assert.equal(await call(driver, "plugin:app|version"), "1.0.0");
      assert.equal(await call(driver, "plugin:app|name"), "Orlavinth");
      assert.equal(await call(driver, "plugin:os|platform"), "linux");
      assert.match(await call(driver, "plugin:path|resolve_directory", { directory: 13 }), /\/com\.orlavinth\.app$/);
      assert.equal(await call(driver, "plugin:path|join", { paths: ["/a", "b/../c"] }), "/a/c");
      assert.equal(await call(driver, "plugin:deep-link|get_current"), null);
      assert.equal(await call(driver, "plugin:notification|is_permission_granted"), true);
      assert.equal(
        await call(driver, "plugin:global-shortcut|is_registered", { shortcut: "Control+Alt+Shift+F9" }),
        false,
      );

      for (const key of ["plugin:window|set_size", "plugin:window-state|filename", "plugin:os|hostname"]) {
        const r = await invokeInPage(driver, key);
        assert.deepEqual({ ok: r.ok, error: r.error }, { ok: false, error: `Command ${key} not allowed by ACL` });
      }
      const unknown = await invokeInPage(driver, "plugin_window_set_size");
      assert.equal(unknown.error, "Command plugin_window_set_size not found");
      const menu = await invokeInPage(driver, "plugin:menu|new");
      assert.equal(menu.error, "plugin:menu|new is not supported on this platform");
      const bad = await invokeInPage(driver, "plugin:window|set_always_on_top", { value: "yes" });
      assert.equal(
        bad.error,
        'invalid args `value` for command `set_always_on_top`: invalid type: string "yes", expected a boolean',
      );
      // A wrong type is refused, not fatal: the window still answers afterwards.
      const badEvent = await invokeInPage(driver, "plugin:event|emit", { event: 5 });
      assert.equal(badEvent.ok, false);
      assert.match(badEvent.error, /^invalid args `event` for command `emit`/);
      assert.equal(await call(driver, "plugin:window|title"), TITLES[label]);
    }
  });

  it("moves, raises and makes click-through the real live window", async () => {
    const { driver } = app;
    await switchToView(driver, "pip");
    await call(driver, "plugin:window|show");
    const pip = await until("the live window to map", () => {
      const id = xWindow("pip");
      return id && geometry(id).mapped ? id : null;
    });

    await call(driver, "plugin:window|set_position", { value: { Physical: { x: 300, y: 200 } } });
    await until("the move", () => geometry(pip).x === 300 && geometry(pip).y === 200);
    assert.deepEqual(await call(driver, "plugin:window|outer_position"), { x: 300, y: 200 });
    await call(driver, "plugin:window|set_position", { value: { Logical: { x: 310.4, y: 180 } } });
    await until("the logical move", () => geometry(pip).x === 310 && geometry(pip).y === 180);

    assert.match(wmState(pip), /_NET_WM_STATE_ABOVE/);
    await call(driver, "plugin:window|set_always_on_top", { value: false });
    await until("the window to leave the top", () => !/_NET_WM_STATE_ABOVE/.test(wmState(pip)));
    assert.equal(await call(driver, "plugin:window|is_always_on_top"), false);
    await call(driver, "plugin:window|set_always_on_top", { value: true });
    await until("the window back on top", () => /_NET_WM_STATE_ABOVE/.test(wmState(pip)));

    const { x: left, y: top, width, height } = geometry(pip);
    const [cx, cy] = [left + Math.floor(width / 2), top + Math.floor(height / 2)];
    const pipId = frameOf(pip);
    assert.equal(topLevelUnderPointer(cx, cy), pipId);
    await call(driver, "plugin:window|set_ignore_cursor_events", { value: true });
    await until("clicks to pass through", () => topLevelUnderPointer(cx, cy) !== pipId);
    await call(driver, "plugin:window|set_ignore_cursor_events", { value: false });
    await until("clicks to reach the window again", () => topLevelUnderPointer(cx, cy) === pipId);

    // The pill's own placement reads its monitor while hidden.
    await switchToView(driver, "dictation");
    const monitor = await call(driver, "plugin:window|current_monitor");
    assert.deepEqual(monitor.position, { x: 0, y: 0 });
    await call(driver, "plugin:window|hide", { label: "pip" });
    await until("the live window to unmap", () => !geometry(pip).mapped);
  });

  it("keeps size and place across a restart and never shows a hidden window", async () => {
    const { driver } = app;
    await switchToView(driver, "");
    await call(driver, "plugin:window|set_position", { value: { Physical: { x: 140, y: 90 } } });
    const main = await until("the main window", () => xWindow("main"));
    await until("the main window to move", () => geometry(main).x === 140 && geometry(main).y === 90);
    const size = await call(driver, "plugin:window|inner_size");
    await switchToView(driver, "pip");
    await call(driver, "plugin:window|show");
    await call(driver, "plugin:window|set_position", { value: { Physical: { x: 600, y: 300 } } });
    await until("the live window to move", () => {
      const id = xWindow("pip");
      return id && geometry(id).x === 600 && geometry(id).y === 300;
    });
    // Quit with the live window still shown.
    await app.quit();
    app = null;

    app = await launch({ XDG_CONFIG_HOME: configHome });
    const again = app.driver;
    await switchToView(again, "");
    const mainAgain = await until("the main window", () => xWindow("main"));
    await until("the saved place", () => geometry(mainAgain).x === 140 && geometry(mainAgain).y === 90);
    assert.deepEqual(await call(again, "plugin:window|inner_size"), size);
    await switchToView(again, "pip");
    assert.equal(await call(again, "plugin:window|is_visible"), false);
    const pipAgain = xWindow("pip");
    assert.ok(pipAgain === null || !geometry(pipAgain).mapped);
    await call(again, "plugin:window|show");
    const shown = await until("the live window", () => xWindow("pip"));
    await until("its saved place", () => geometry(shown).x === 600 && geometry(shown).y === 300);
    await call(again, "plugin:window|hide");

    // Dragging hands the window to the window manager; Escape ends the move.
    await switchToView(again, "");
    await call(again, "plugin:window|start_dragging");
    x("xdotool", ["key", "Escape"]);
  });
});
