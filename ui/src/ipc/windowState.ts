// The window-state plug-in: size, position, maximised and full-screen state kept across runs (never visibility).
import { currentWindowLabel, invoke } from "./bridge";

export const StateFlags = {
  SIZE: 1,
  POSITION: 2,
  MAXIMIZED: 4,
  FULLSCREEN: 32,
  ALL: 1 | 2 | 4 | 32,
} as const;

export const saveWindowState = (flags: number = StateFlags.ALL) =>
  invoke<void>("plugin:window-state|save_window_state", { flags });
export const restoreState = (label: string, flags: number = StateFlags.ALL) =>
  invoke<void>("plugin:window-state|restore_state", { label, flags });
export const restoreStateCurrent = (flags: number = StateFlags.ALL) => restoreState(currentWindowLabel(), flags);
