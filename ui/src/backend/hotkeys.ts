// Global hot keys for dictation and rewrite; the core emits `dictation:toggle` / `rewrite:toggle` on a press.
import { call } from "./core";
import type { DictationReq } from "./generated/commands";

export type { DictationReq };

export const setDictationHotkey = (hotkey: string, modelId: string, language: string) =>
  call("set_dictation_hotkey", { req: { hotkey, modelId, language } satisfies DictationReq });
export const setRewriteHotkey = (hotkey: string, modelId: string, language: string) =>
  call("set_rewrite_hotkey", { req: { hotkey, modelId, language } satisfies DictationReq });
