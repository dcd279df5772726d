// A fake native core for front-end tests. It answers each command from a table, records every call, keeps a
// small in-memory file system for the file-system plug-in, delivers core events on demand, and hands the
// front-end events that the page emits back to every listener, as the real core does for all windows.
// Unknown commands fail as the framework's own "not found" does, so a misspelt command name shows up in a test.
import { vi } from "vitest";
import { setRuntime, type Log } from "../runtime";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** A reply that fails the command with `error` (a string, or {code, message}). */
export class Failure {
  constructor(readonly error: unknown) {}
}
export const fail = (error: unknown): Failure => new Failure(error);

/** A table entry: a value, a failure, or a function of the arguments giving either (or a promise of either). */
export type Reply = unknown;
export type ReplyFn = (args: Record<string, unknown>, call: Call) => unknown;

export interface FakeCoreOptions {
  /** Command name to reply; a function is called with the arguments. */
  commands?: Record<string, Reply>;
  /** Whether the page runs in the desktop shell (default true). */
  desktop?: boolean;
  /** Files that exist, by absolute path, with their text. */
  files?: Record<string, string>;
  /** Folders that exist. */
  dirs?: string[];
}

export interface FakeCore {
  /** Every command received, in order. */
  calls: Call[];
  /** The arguments of each call of `cmd`. */
  callsOf(cmd: string): Record<string, unknown>[];
  /** The names of the commands called, without the event plug-in's. */
  commands(): string[];
  /** Sets or replaces the reply of a command. */
  answer(cmd: string, reply: Reply): void;
  /** Delivers an event as the core sends it. */
  emit(event: string, payload: unknown): void;
  /** Front-end events the page emitted, in order. */
  emitted: { event: string; payload: unknown }[];
  emittedOf<T = unknown>(event: string): T[];
  files: Map<string, string>;
  dirs: Set<string>;
  stop(): void;
}

const running = new Set<() => void>();

/** Stops every fake core still running; for `afterEach`. */
export function stopFakeCores(): void {
  for (const stop of [...running]) stop();
}

function deliver(event: string, payload: unknown): void {
  window.dispatchEvent(new CustomEvent("orlavinth:event", { detail: JSON.stringify({ event, payload }) }));
}

const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf("/")));

export function fakeCore(options: FakeCoreOptions = {}): FakeCore {
  const table = new Map<string, Reply>(Object.entries(options.commands ?? {}));
  const calls: Call[] = [];
  const emitted: { event: string; payload: unknown }[] = [];
  const files = new Map<string, string>(Object.entries(options.files ?? {}));
  const dirs = new Set<string>(options.dirs ?? []);

  const builtIn = (call: Call): unknown => {
    const path = String(call.args.path);
    switch (call.cmd) {
      case "plugin:event|emit":
        emitted.push({ event: String(call.args.event), payload: call.args.payload });
        deliver(String(call.args.event), call.args.payload);
        return null;
      case "plugin:fs|exists":
        return files.has(path) || dirs.has(path);
      case "plugin:fs|mkdir": {
        const recursive = (call.args.options as { recursive?: boolean } | undefined)?.recursive;
        if (!recursive && !dirs.has(parentOf(path))) return fail(`failed to create directory ${path}`);
        for (let p = path; p && p !== "/"; p = parentOf(p)) dirs.add(p);
        return null;
      }
      case "plugin:fs|write_text_file":
        files.set(path, String(call.args.data));
        return null;
      case "plugin:fs|read_text_file":
        return files.has(path) ? files.get(path) : fail(`failed to open file at path: ${path}`);
      default:
        return fail(`Command ${call.cmd} not found`);
    }
  };

  const respond = async (call: Call): Promise<{ ok: boolean; value?: unknown; error?: unknown }> => {
    let reply: unknown = table.has(call.cmd) ? table.get(call.cmd) : builtIn(call);
    if (typeof reply === "function") reply = await (reply as ReplyFn)(call.args, call);
    else reply = await reply;
    if (reply instanceof Failure) return { ok: false, error: reply.error };
    return { ok: true, value: reply ?? null };
  };

  const onInvoke = (e: Event) => {
    const { id, cmd, args } = JSON.parse((e as CustomEvent<string>).detail) as { id: number } & Call;
    const call = { cmd, args };
    calls.push(call);
    void respond(call).then((answer) =>
      window.dispatchEvent(new CustomEvent("orlavinth:reply", { detail: JSON.stringify({ id, ...answer }) })),
    );
  };

  const desktop = options.desktop ?? true;
  const hadWindow = window.__ORLAVINTH_WINDOW__;
  if (desktop) window.__ORLAVINTH_WINDOW__ = { label: "main" };
  else delete window.__ORLAVINTH_WINDOW__;

  const stop = () => {
    window.removeEventListener("orlavinth:invoke", onInvoke);
    if (hadWindow) window.__ORLAVINTH_WINDOW__ = hadWindow;
    else delete window.__ORLAVINTH_WINDOW__;
    running.delete(stop);
  };
  window.addEventListener("orlavinth:invoke", onInvoke);
  running.add(stop);

  return {
    calls,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    commands: () => calls.map((c) => c.cmd).filter((c) => !c.startsWith("plugin:event|")),
    answer: (cmd, reply) => void table.set(cmd, reply),
    emit: deliver,
    emitted,
    emittedOf: <T>(event: string) => emitted.filter((e) => e.event === event).map((e) => e.payload as T),
    files,
    dirs,
    stop,
  };
}

/** A promise with its resolve and reject at hand, for replies a test releases itself. */
export function deferred<T = unknown>(): {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
} {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending reply, event and promise continuation run (also under fake timers). */
export async function settle(turns = 20): Promise<void> {
  for (let i = 0; i < turns; i++) await Promise.resolve();
}

export interface PinnedRuntime {
  /** Log lines, as "level message". */
  logs: string[];
  /** Moves the injected clock on, and the fake timers with it when they are in use. */
  advance(ms: number): Promise<void>;
  restore(): void;
}

/**
 * Pins the clock (starting at `now`), the random source (the given values in turn, then 0.5) and the locale,
 * and records the log.
 */
export function pinRuntime({
  now = Date.UTC(2026, 0, 2, 3, 4, 5, 678),
  random = [] as number[],
  locale = "en-US",
} = {}): PinnedRuntime {
  let clock = now;
  const randoms = [...random];
  const logs: string[] = [];
  const line = (level: string) => (message: string, detail?: unknown) =>
    logs.push(detail === undefined ? `${level} ${message}` : `${level} ${message} ${describe(detail)}`);
  const log: Log = { warn: line("warn"), info: line("info"), debug: line("debug") };
  // Under fake timers the clock is the timers' own, so a timer callback sees the time it fires at.
  if (vi.isFakeTimers()) vi.setSystemTime(now);
  const restore = setRuntime({
    now: () => (vi.isFakeTimers() ? Date.now() : clock),
    random: () => randoms.shift() ?? 0.5,
    locale: () => locale,
    log,
  });
  return {
    logs,
    advance: async (ms) => {
      clock += ms;
      if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(ms);
      else await settle();
    },
    restore,
  };
}

function describe(detail: unknown): string {
  if (typeof detail === "string") return detail;
  if (detail instanceof Error) return detail.message;
  return JSON.stringify(detail);
}
