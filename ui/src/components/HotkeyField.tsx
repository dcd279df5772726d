// Shows a global hot key as key caps; a click captures the next key press that makes a hot key.
import { useEffect, useState } from "react";
import { useUiPreferences } from "../stores/uiPreferences";
import { hotkeyText } from "./hotkeys";

export function HotkeyField({ setting }: { setting: "hotkey" | "rewriteHotkey" }) {
  const value = useUiPreferences((s) => s[setting]);
  const set = useUiPreferences((s) => s.set);
  const [capturing, setCapturing] = useState(false);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === "Escape") {
        setCapturing(false);
        return;
      }
      const text = hotkeyText(e);
      if (text === null) return;
      set(setting, text);
      setCapturing(false);
    };
    // Capture phase on the window: the field sees each press before any other handler.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing, set, setting]);

  return (
    <button
      type="button"
      className={`btn ghost hotkey${capturing ? " capturing" : ""}`}
      title="Click to change shortcut"
      onClick={() => setCapturing((c) => !c)}
    >
      {capturing
        ? "Press keys…"
        : value
            .split("+")
            .filter((part) => part !== "")
            .map((part, i) => (
              <kbd key={i} className="keycap">
                {part}
              </kbd>
            ))}
    </button>
  );
}
