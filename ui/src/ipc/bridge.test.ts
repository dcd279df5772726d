import { currentWindowLabel, emit, invoke, listen } from "./bridge";
import { coreEvent, fakeCore, ok, stopFakeCores } from "./testing/fakeCore";

afterEach(stopFakeCores);

describe("bridge", () => {
  it("resolves values and rejects with the error value as sent", async () => {
    const core = fakeCore((cmd) =>
      cmd === "transcribe"
        ? { ok: false, error: { code: "model_not_loaded", message: "no model" } }
        : cmd === "bad"
          ? { ok: false, error: "Command bad not found" }
          : { ok: true, value: { cmd } },
    );
    await expect(invoke("get_models_folder")).resolves.toEqual({ cmd: "get_models_folder" });
    await expect(invoke("transcribe")).rejects.toEqual({ code: "model_not_loaded", message: "no model" });
    await expect(invoke("bad")).rejects.toBe("Command bad not found");
    core.stop();
  });

  it("matches concurrent replies by id", async () => {
    // Replies come back latest first: only matching by id gives each caller its own value.
    const core = fakeCore((_cmd, args) => ok(args.n), { holdReplies: true });
    const results = Promise.all([1, 2, 3].map((n) => invoke<number>("echo", { n })));
    await core.release("reverse");
    expect(await results).toEqual([1, 2, 3]);
    core.stop();
  });

  it("delivers events by name until unlistened", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<string>("live_partial", (e) => seen.push(e.payload));
    coreEvent("live_partial", 'a "quoted" </script> \u2028 text');
    coreEvent("other", 1);
    unlisten();
    coreEvent("live_partial", "late");
    expect(seen).toEqual(['a "quoted" </script> \u2028 text']);
  });

  it("emits through the event plug-in and names the window", async () => {
    const core = fakeCore();
    await emit("app:theme", "dark");
    expect(core.calls).toEqual([{ cmd: "plugin:event|emit", args: { event: "app:theme", payload: "dark" } }]);
    expect(currentWindowLabel()).toBe("main");
    core.stop();
  });
});
