// The text form of a global hot key from a key press.
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta"]);

/** "Ctrl+Shift+V" and the like; null for a press that makes no hot key. */
export function hotkeyText(e: KeyPress): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  let name = e.key;
  if (name === " ") name = "Space";
  else if ([...name].length === 1) name = name.toUpperCase();
  const functionKey = /^F\d{1,2}$/.test(name);
  const mods = [e.ctrlKey && "Ctrl", e.shiftKey && "Shift", e.altKey && "Alt", e.metaKey && "Win"].filter(
    (m): m is string => Boolean(m),
  );
  if (mods.length === 0 && !functionKey) return null;
  return [...mods, name].join("+");
}
