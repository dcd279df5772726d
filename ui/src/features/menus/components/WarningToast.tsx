// The last `system:warning` of any window, at the bottom of the main window until dismissed.
import { useEffect, useState } from "react";
import { isDesktopShell, onEvent } from "../../../backend";
import { ShieldIcon, XIcon } from "../../../components/icons";

export function WarningToast() {
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let off: (() => void) | undefined;
    let live = true;
    void onEvent("system:warning", (p) => setMessage(String(p?.message ?? ""))).then((unlisten) => {
      if (live) off = unlisten;
      else unlisten();
    });
    return () => {
      live = false;
      off?.();
    };
  }, []);
  if (message === null) return null;
  return (
    <div className="toast" role="alert">
      <ShieldIcon size={16} style={{ color: "#ff9f0a", flex: "none" }} />
      <span className="toast-text">{message}</span>
      <button
        type="button"
        className="btn ghost icon"
        title="Dismiss"
        aria-label="Dismiss"
        onClick={() => setMessage(null)}
      >
        <XIcon size={14} />
      </button>
    </div>
  );
}
