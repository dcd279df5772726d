import { act, render, screen } from "@testing-library/react";
import { App } from "../../shell/App";
import { fakeCore, settle, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import { pillForDictation, pillForRewrite, pillPosition } from "./api/pill";

describe("the pill's states", () => {
  it.each<[string, ReturnType<typeof pillForDictation>]>([
    ["listening", { kind: "listening", label: "Listening" }],
    ["transcribing", { kind: "idle", label: "" }],
    ["idle", { kind: "idle", label: "" }],
  ])("dictation %s", (state, pill) => {
    expect(pillForDictation({ state: state as "idle" })).toEqual(pill);
  });

  it.each<[string, string | undefined, ReturnType<typeof pillForRewrite>]>([
    ["listening", undefined, { kind: "listening", label: "Rewrite — listening" }],
    ["working", undefined, { kind: "working", label: "Rewriting…" }],
    ["error", "Say an instruction first", { kind: "error", label: "Say an instruction first" }],
    ["error", undefined, { kind: "error", label: "Rewrite failed" }],
    ["idle", undefined, { kind: "idle", label: "" }],
  ])("rewrite %s (%s)", (state, message, pill) => {
    expect(pillForRewrite({ state: state as "idle", message })).toEqual(pill);
  });

  it.each<[string, number | undefined, { x: number; y: number }]>([
    ["a plain monitor", 1, { x: 790, y: 960 }],
    ["a monitor scaled to 150 %", 1.5, { x: 470, y: 600 }],
    ["a monitor without a factor", undefined, { x: 790, y: 960 }],
  ])("sits centred, 48 units above the bottom of %s", (_name, scaleFactor, at) => {
    const size = { width: 1920, height: 1080 };
    const monitor = { name: null, position: { x: 0, y: 0 }, size, workArea: { position: { x: 0, y: 0 }, size } };
    expect(pillPosition({ ...monitor, scaleFactor: scaleFactor as number })).toEqual(at);
    // A second monitor to the right keeps its own offset.
    expect(pillPosition({ ...monitor, position: { x: 1920, y: 0 }, scaleFactor: 1 })).toEqual({ x: 2710, y: 960 });
  });
});

describe("the pill window", () => {
  let core: FakeCore;
  beforeEach(() => {
    vi.useFakeTimers();
    core = fakeCore({
      commands: {
        "plugin:event|listen": 1,
        "plugin:event|unlisten": null,
        "plugin:window|set_ignore_cursor_events": null,
        "plugin:window|current_monitor": {
          name: "X",
          position: { x: 0, y: 0 },
          size: { width: 3000, height: 2000 },
          workArea: { position: { x: 0, y: 0 }, size: { width: 3000, height: 2000 } },
          scaleFactor: 2,
        },
        "plugin:window|set_position": null,
        "plugin:window|show": null,
        "plugin:window|hide": null,
      },
    });
    window.__ORLAVINTH_WINDOW__ = { label: "dict" };
  });
  afterEach(() => {
    stopFakeCores();
    vi.useRealTimers();
  });

  const send = async (event: string, payload: unknown) => {
    act(() => core.emit(event, payload));
    await act(() => settle(30));
  };
  const windowCalls = () =>
    core.calls
      .filter((c) => c.cmd.startsWith("plugin:window|"))
      .map((c) => [c.cmd.slice("plugin:window|".length), c.args.value]);

  it("lets clicks through, shows the state placed on its monitor, and hides when idle", async () => {
    render(<App role="dictation" />);
    await act(() => settle(30));
    await send("dictation:state", { state: "listening" });
    expect(screen.getByRole("status").textContent).toBe("Listening");
    await send("dictation:state", { state: "transcribing" });
    expect(screen.queryByRole("status")).toBeNull();
    expect(windowCalls()).toEqual([
      ["set_ignore_cursor_events", true],
      ["current_monitor", undefined],
      ["set_position", { Logical: { x: 580, y: 880 } }],
      ["show", undefined],
      ["hide", undefined],
    ]);
  });

  it("shows a rewrite's error for 2.6 s, unless a new state comes first", async () => {
    render(<App role="dictation" />);
    await send("rewrite:state", { state: "error", message: "Select some text first" });
    expect(screen.getByRole("status").textContent).toBe("Select some text first");
    await act(() => vi.advanceTimersByTimeAsync(2599));
    expect(screen.queryByRole("status")).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole("status")).toBeNull();
    expect(windowCalls().at(-1)).toEqual(["hide", undefined]);

    await send("rewrite:state", { state: "error", message: "Rewrite produced no text" });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await send("rewrite:state", { state: "listening" });
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(screen.getByRole("status").textContent).toBe("Rewrite — listening");
    expect(windowCalls().at(-1)).toEqual(["show", undefined]);
  });
});
