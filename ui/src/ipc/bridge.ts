// The only module that talks to the native core. See README.md beside this file.

export type UnlistenFn = () => void;
export interface CoreEvent<T> {
  event: string;
  payload: T;
}
type Handler = (event: CoreEvent<unknown>) => void;

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

interface WindowIdentity {
  label: string;
}

declare global {
  interface Window {
    __ORLAVINTH_WINDOW__?: WindowIdentity;
  }
}

const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<Handler>>();
let nextId = 1;
let attached = false;

function attach(): void {
  if (attached) return;
  attached = true;
  window.addEventListener("orlavinth:reply", (e) => {
    const detail = (e as CustomEvent<unknown>).detail;
    if (typeof detail !== "string") return;
    let reply: { id: number; ok: boolean; value?: unknown; error?: unknown };
    try {
      reply = JSON.parse(detail) as typeof reply;
    } catch {
      return;
    }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value ?? null);
    else call.reject(reply.error);
  });
  window.addEventListener("orlavinth:event", (e) => {
    const detail = (e as CustomEvent<unknown>).detail;
    if (typeof detail !== "string") return;
    let message: CoreEvent<unknown>;
    try {
      message = JSON.parse(detail) as CoreEvent<unknown>;
    } catch {
      return;
    }
    for (const handler of handlers.get(message.event) ?? []) handler(message);
  });
}

/** Calls a command of the core. Rejects with the command's error value: a string, or {code, message}. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  attach();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    window.dispatchEvent(new CustomEvent("orlavinth:invoke", { detail: JSON.stringify({ id, cmd, args }) }));
  });
}

/** Listens for an event from the core or another window. */
export function listen<T>(event: string, handler: (event: CoreEvent<T>) => void): Promise<UnlistenFn> {
  attach();
  const set = handlers.get(event) ?? new Set<Handler>();
  handlers.set(event, set);
  const h = handler as Handler;
  set.add(h);
  return Promise.resolve(() => {
    set.delete(h);
  });
}

/** Sends an event to every window and to the core's listeners. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload: payload ?? null });
}

/** Sends an event to one window. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit_to", { target, event, payload: payload ?? null });
}

/** The label of this window: "main", "dict" or "pip"; "main" outside the desktop shell. */
export function currentWindowLabel(): string {
  return window.__ORLAVINTH_WINDOW__?.label ?? "main";
}

/** Whether the page runs inside the desktop shell. */
export function isDesktop(): boolean {
  return window.__ORLAVINTH_WINDOW__ !== undefined;
}
