// Global hot keys for dictation and rewrite; the core emits `dictation:toggle` / `rewrite:toggle` on a press.
import { call } from "./core";

export interface DictationReq {
  hotkey: string;
  modelId: string;
  language: string;
}

export const setDictationHotkey = (hotkey: string, modelId: string, language: string) =>
  call<null>("set_dictation_hotkey", { req: { hotkey, modelId, language } satisfies DictationReq });
export const setRewriteHotkey = (hotkey: string, modelId: string, language: string) =>
  call<null>("set_rewrite_hotkey", { req: { hotkey, modelId, language } satisfies DictationReq });
