// A stand-in for the native core's relay, for tests of the bridge and its wrappers: it answers each
// `orlavinth:invoke` through a function, records the call, and can hold its replies to send them out of order.

export type Answer = { ok: boolean; value?: unknown; error?: unknown };
export type Call = { cmd: string; args: Record<string, unknown> };
export type Core = (cmd: string, args: Record<string, unknown>) => Answer | Promise<Answer>;

export interface FakeCore {
  /** Every call received, in the order the page sent them. */
  calls: Call[];
  /** Sends the held replies, the latest request's first when `order` is "reverse". */
  release(order?: "sent" | "reverse"): Promise<void>;
  stop(): void;
}

export const ok = (value: unknown = null): Answer => ({ ok: true, value });

const running = new Set<() => void>();

/** Stops every fake core still listening; for `afterEach`, so a failed test leaves none behind. */
export function stopFakeCores(): void {
  for (const stop of [...running]) stop();
}

/** Starts a fake core; with `holdReplies` nothing is answered until `release`. */
export function fakeCore(core: Core = () => ok(), { holdReplies = false } = {}): FakeCore {
  const calls: Call[] = [];
  const held: Promise<string>[] = [];
  const send = (reply: string) => window.dispatchEvent(new CustomEvent("orlavinth:reply", { detail: reply }));
  const onInvoke = (e: Event) => {
    const { id, cmd, args } = JSON.parse((e as CustomEvent<string>).detail) as { id: number } & Call;
    calls.push({ cmd, args });
    const answer = Promise.resolve(core(cmd, args));
    const reply = (a: Answer) => JSON.stringify({ id, ...a });
    if (holdReplies) held.push(answer.then(reply));
    else void answer.then((a) => send(reply(a)));
  };
  const stop = () => {
    window.removeEventListener("orlavinth:invoke", onInvoke);
    running.delete(stop);
  };
  window.addEventListener("orlavinth:invoke", onInvoke);
  running.add(stop);
  return {
    calls,
    async release(order = "sent") {
      const batch = order === "reverse" ? held.splice(0).reverse() : held.splice(0);
      for (const reply of batch) send(await reply);
    },
    stop,
  };
}

/** Delivers an event as the core does. */
export function coreEvent(event: string, payload: unknown): void {
  window.dispatchEvent(new CustomEvent("orlavinth:event", { detail: JSON.stringify({ event, payload }) }));
}
