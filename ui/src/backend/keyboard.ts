// Typing into, and reading from, the program in front.
import { call, isDesktopShell } from "./core";

export const typeText = (text: string) => call("type_text", { text });
/** Presses Backspace `count` times (the core caps it at 500). */
export const deleteChars = (count: number) => call("delete_chars", { count });
export const getSelectedText = () => call("get_selected_text");

/** The foreground program's name; "" in a plain browser and on any failure. */
export async function getForegroundApp(): Promise<string> {
  if (!isDesktopShell()) return "";
  try {
    return await call("get_foreground_app");
  } catch {
    return "";
  }
}
