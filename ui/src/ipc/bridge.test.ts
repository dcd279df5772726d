import { currentWindowLabel, emit, invoke, listen } from "./bridge";

// A stand-in for the core's relay: answers each invoke from a table.
function fakeRelay(answer: (cmd: string, args: unknown) => { ok: boolean; value?: unknown; error?: unknown }) {
  const onInvoke = (e: Event) => {
    const { id, cmd, args } = JSON.parse((e as CustomEvent<string>).detail);
    const reply = JSON.stringify({ id, ...answer(cmd, args) });
    queueMicrotask(() => window.dispatchEvent(new CustomEvent("orlavinth:reply", { detail: reply })));
  };
  window.addEventListener("orlavinth:invoke", onInvoke);
  return () => window.removeEventListener("orlavinth:invoke", onInvoke);
}

describe("bridge", () => {
  it("resolves values and rejects with the error value as sent", async () => {
    const stop = fakeRelay((cmd) =>
      cmd === "transcribe"
        ? { ok: false, error: { code: "model_not_loaded", message: "no model" } }
        : cmd === "bad"
          ? { ok: false, error: "Command bad not found" }
          : { ok: true, value: { cmd } },
    );
    await expect(invoke("get_models_folder")).resolves.toEqual({ cmd: "get_models_folder" });
    await expect(invoke("transcribe")).rejects.toEqual({ code: "model_not_loaded", message: "no model" });
    await expect(invoke("bad")).rejects.toBe("Command bad not found");
    stop();
  });

  it("matches concurrent replies by id", async () => {
    const stop = fakeRelay((_cmd, args) => ({ ok: true, value: (args as { n: number }).n }));
    const results = await Promise.all([1, 2, 3].map((n) => invoke<number>("echo", { n })));
    expect(results).toEqual([1, 2, 3]);
    stop();
  });

  it("delivers events by name until unlistened", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<string>("live_partial", (e) => seen.push(e.payload));
    const send = (event: string, payload: unknown) =>
      window.dispatchEvent(new CustomEvent("orlavinth:event", { detail: JSON.stringify({ event, payload }) }));
    send("live_partial", 'a "quoted" </script> \u2028 text');
    send("other", 1);
    unlisten();
    send("live_partial", "late");
    expect(seen).toEqual(['a "quoted" </script> \u2028 text']);
  });

  it("emits through the event plug-in and names the window", async () => {
    const calls: unknown[] = [];
    const stop = fakeRelay((cmd, args) => {
      calls.push({ cmd, args });
      return { ok: true, value: null };
    });
    await emit("app:theme", "dark");
    expect(calls).toEqual([{ cmd: "plugin:event|emit", args: { event: "app:theme", payload: "dark" } }]);
    expect(currentWindowLabel()).toBe("main");
    stop();
  });
});
