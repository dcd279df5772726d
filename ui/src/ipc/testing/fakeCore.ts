// A stand-in for the native core's relay, for tests of the bridge and its wrappers: it answers each
// `orlavinth:invoke` through a function and records the call.

export type Answer = { ok: boolean; value?: unknown; error?: unknown };
export type Call = { cmd: string; args: Record<string, unknown> };
export type Core = (cmd: string, args: Record<string, unknown>) => Answer | Promise<Answer>;

export interface FakeCore {
  /** Every call received, in the order the page sent them. */
  calls: Call[];
  stop(): void;
}

export const ok = (value: unknown = null): Answer => ({ ok: true, value });

const running = new Set<() => void>();

/** Stops every fake core still listening; for `afterEach`, so a failed test leaves none behind. */
export function stopFakeCores(): void {
  for (const stop of [...running]) stop();
}

export function fakeCore(core: Core = () => ok()): FakeCore {
  const calls: Call[] = [];
  const send = (reply: string) => window.dispatchEvent(new CustomEvent("orlavinth:reply", { detail: reply }));
  const onInvoke = (e: Event) => {
    const { id, cmd, args } = JSON.parse((e as CustomEvent<string>).detail) as { id: number } & Call;
    calls.push({ cmd, args });
    void Promise.resolve(core(cmd, args)).then((answer) => send(JSON.stringify({ id, ...answer })));
  };
  const stop = () => {
    window.removeEventListener("orlavinth:invoke", onInvoke);
    running.delete(stop);
  };
  window.addEventListener("orlavinth:invoke", onInvoke);
  running.add(stop);
  return { calls, stop };
}

/** Delivers an event as the core does. */
export function coreEvent(event: string, payload: unknown): void {
  window.dispatchEvent(new CustomEvent("orlavinth:event", { detail: JSON.stringify({ event, payload }) }));
}
