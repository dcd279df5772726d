// The two hands-free flows of the main window's page, sharing one busy flag and one mode.
import { ipcAdapter, type IpcAdapter } from "../adapter";
import { onEvent } from "../backend";
import { createRewriteFlow } from "../features/rewrite/api/rewriteFlow";
import { createDictationFlow } from "../features/dictation/api/dictationFlow";
import type { HandsFreeShared } from "../handsFree/handsFree";

export interface HandsFreeFlows {
  toggleDictation(): Promise<void>;
  toggleRewrite(): Promise<void>;
  /** A toggle is being handled, or either flow is listening. */
  active(): boolean;
}

export function createHandsFreeFlows(adapter: () => IpcAdapter = ipcAdapter): HandsFreeFlows {
  const shared: HandsFreeShared = { busy: false, mode: null, adapter };
  const dictation = createDictationFlow(shared);
  const rewrite = createRewriteFlow(shared);
  return {
    toggleDictation: () => dictation.toggle(),
    toggleRewrite: () => rewrite.toggle(),
    active: () => shared.busy || shared.mode !== null,
  };
}

let running: HandsFreeFlows | null = null;

/** Whether dictation or rewrite is at work: closing to the background must not release the models then. */
export const handsFreeActive = (): boolean => running?.active() ?? false;

/** Subscribes the flows to their hot keys; resolves to the function that ends both subscriptions. */
export async function startHandsFreeFlows(flows: HandsFreeFlows = createHandsFreeFlows()): Promise<() => void> {
  running = flows;
  const offs = await Promise.all([
    onEvent("dictation:toggle", () => void flows.toggleDictation()),
    onEvent("rewrite:toggle", () => void flows.toggleRewrite()),
  ]);
  return () => {
    for (const off of offs) off();
    if (running === flows) running = null;
  };
}
