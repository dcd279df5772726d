import { getAllWindows, getCurrentWindow, logical, physical } from "./window";
import { register } from "./globalShortcut";
import { open } from "./dialog";
import { BaseDirectory, join, resolveDirectory } from "./path";
import { coreEvent, fakeCore, stopFakeCores } from "./testing/fakeCore";

afterEach(stopFakeCores);

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("desktop wrappers", () => {
  beforeEach(() => {
    window.__ORLAVINTH_WINDOW__ = { label: "main" };
  });

  it("name the window they act on and send positions in the core's shape", async () => {
    const { calls } = fakeCore((cmd) => ({
      ok: true,
      value: cmd.endsWith("get_all_windows") ? ["main", "pip"] : null,
    }));
    const pip = (await getAllWindows())[1];
    await pip.setPosition(physical(10, 20));
    await getCurrentWindow().setPosition(logical(1.5, 2));
    await pip.setIgnoreCursorEvents(true);
    expect(calls.slice(1)).toEqual([
      { cmd: "plugin:window|set_position", args: { label: "pip", value: { Physical: { x: 10, y: 20 } } } },
      { cmd: "plugin:window|set_position", args: { label: "main", value: { Logical: { x: 1.5, y: 2 } } } },
      { cmd: "plugin:window|set_ignore_cursor_events", args: { label: "pip", value: true } },
    ]);
  });

  it("destroy a window after a close request unless the handler prevents it", async () => {
    const { calls } = fakeCore((cmd) => ({ ok: true, value: cmd === "plugin:event|listen" ? 7 : null }));
    let prevent = true;
    const stop = await getCurrentWindow().onCloseRequested((e) => {
      if (prevent) e.preventDefault();
    });
    expect(calls[0]).toEqual({
      cmd: "plugin:event|listen",
      args: { event: "window:close-requested", target: { kind: "Window", label: "main" }, handler: 0 },
    });
    coreEvent("window:close-requested", { label: "main" });
    await settle();
    expect(calls.map((c) => c.cmd)).not.toContain("plugin:window|destroy");
    prevent = false;
    coreEvent("window:close-requested", { label: "main" });
    await settle();
    expect(calls.at(-1)).toEqual({ cmd: "plugin:window|destroy", args: { label: "main" } });
    stop();
    await settle();
    expect(calls.at(-1)).toEqual({
      cmd: "plugin:event|unlisten",
      args: { event: "window:close-requested", eventId: 7 },
    });
  });

  it("hand each shortcut event to the handler of this window's registration", async () => {
    const { calls } = fakeCore();
    const seen: string[] = [];
    await register("CommandOrControl+K", (e) => seen.push(`k ${e.state}`));
    await register(["F7"], (e) => seen.push(`f7 ${e.state}`));
    const handlerOf = (i: number) => calls[i].args.handler;
    coreEvent("global-shortcut:triggered", {
      shortcut: "F7",
      id: 1,
      state: "Pressed",
      handler: handlerOf(1),
      window: "main",
    });
    coreEvent("global-shortcut:triggered", {
      shortcut: "K",
      id: 2,
      state: "Released",
      handler: handlerOf(0),
      window: "main",
    });
    coreEvent("global-shortcut:triggered", {
      shortcut: "K",
      id: 2,
      state: "Pressed",
      handler: handlerOf(0),
      window: "pip",
    });
    expect(seen).toEqual(["f7 Pressed", "k Released"]);
    expect(calls[0].args.shortcuts).toEqual(["CommandOrControl+K"]);
  });

  it("keep the handler only when the registration succeeds", async () => {
    fakeCore(() => ({ ok: false, error: "the combination is taken" }));
    await expect(register("Alt+F4", () => {})).rejects.toBe("the combination is taken");
  });

  it("pass dialog options and path arguments under the core's keys", async () => {
    const { calls } = fakeCore((cmd) => ({ ok: true, value: cmd === "plugin:dialog|open" ? "/home/u/Watch" : "/x" }));
    await expect(open({ directory: true, multiple: false, title: "Choose a folder to watch" })).resolves.toBe(
      "/home/u/Watch",
    );
    await join("/a", "b");
    await resolveDirectory(BaseDirectory.AppConfig, ".window-state.json");
    expect(calls.map((c) => c.args)).toEqual([
      { options: { directory: true, multiple: false, title: "Choose a folder to watch" } },
      { paths: ["/a", "b"] },
      { directory: 13, path: ".window-state.json" },
    ]);
  });
});
