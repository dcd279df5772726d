// The global-shortcut plug-in: key combinations heard whichever program has the focus.
import { currentWindowLabel, invoke, listen, type UnlistenFn } from "./bridge";

export const SHORTCUT_EVENT = "global-shortcut:triggered";

export interface ShortcutEvent {
  shortcut: string;
  id: number;
  state: "Pressed" | "Released";
}
interface ShortcutPayload extends ShortcutEvent {
  handler: number;
  window: string;
}

const handlers = new Map<number, (event: ShortcutEvent) => void>();
const handlerOf = new Map<string, number>();
let nextHandler = 1;
let relay: Promise<UnlistenFn> | null = null;

// One listener per page hands each press and release to the handler it was registered with.
function ensureRelay(): Promise<UnlistenFn> {
  relay ??= listen<ShortcutPayload>(SHORTCUT_EVENT, ({ payload }) => {
    if (payload.window !== currentWindowLabel()) return;
    handlers.get(payload.handler)?.({ shortcut: payload.shortcut, id: payload.id, state: payload.state });
  });
  return relay;
}

/** Registers all of `shortcuts` ("CommandOrControl+Shift+K") or none; `handler` gets presses and releases. */
export async function register(shortcuts: string | string[], handler: (event: ShortcutEvent) => void): Promise<void> {
  await ensureRelay();
  const id = nextHandler++;
  handlers.set(id, handler);
  try {
    await invoke<void>("plugin:global-shortcut|register", {
      shortcuts: Array.isArray(shortcuts) ? shortcuts : [shortcuts],
      handler: id,
    });
    for (const s of Array.isArray(shortcuts) ? shortcuts : [shortcuts]) handlerOf.set(s, id);
  } catch (error) {
    handlers.delete(id);
    throw error;
  }
}

/** Removes combinations this application's pages registered. */
export async function unregister(shortcuts: string | string[]): Promise<void> {
  const list = Array.isArray(shortcuts) ? shortcuts : [shortcuts];
  await invoke<void>("plugin:global-shortcut|unregister", { shortcuts: list });
  for (const s of list) {
    const id = handlerOf.get(s);
    handlerOf.delete(s);
    if (id !== undefined && ![...handlerOf.values()].includes(id)) handlers.delete(id);
  }
}

/** Whether the combination is held by this application (the core's own hot keys included). */
export const isRegistered = (shortcut: string) => invoke<boolean>("plugin:global-shortcut|is_registered", { shortcut });
