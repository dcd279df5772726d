// The frameless window's title bar and drag region: the screen's title, the product name and the window buttons.
import type { TextKey } from "../i18n/texts";
import { useText } from "../i18n/texts";
import { isDesktopShell } from "../backend";
import { getCurrentWindow } from "../ipc/window";
import { useAppPreferences } from "../stores/appPreferences";
import { MinusIcon, MoonIcon, SquareIcon, SunIcon, XIcon } from "../components/icons";

const windowCall = (op: "minimize" | "toggleMaximize" | "close") => {
  if (!isDesktopShell()) return;
  const win = getCurrentWindow();
  void win[op]().catch(() => {});
};

export function TitleBar() {
  const t = useText();
  const screen = useAppPreferences((s) => s.screen);
  const theme = useAppPreferences((s) => s.theme);
  const toggleTheme = useAppPreferences((s) => s.toggleTheme);

  return (
    <header
      className="ov-toolbar titlebar"
      onMouseDown={(e) => {
        // Only the bar itself drags the window, never its buttons.
        if (e.button === 0 && !(e.target as HTMLElement).closest("button") && isDesktopShell()) {
          void getCurrentWindow()
            .startDragging()
            .catch(() => {});
        }
      }}
      onDoubleClick={(e) => {
        if (!(e.target as HTMLElement).closest("button")) windowCall("toggleMaximize");
      }}
    >
      <div className="tb-titles">
        <h1 className="tb-title">{t(`screen.${screen}.title` as TextKey)}</h1>
        <div className="tb-sub">{t(`screen.${screen}.sub` as TextKey)}</div>
      </div>
      <div className="tb-spacer" />
      <div className="tb-product">Orlavinth</div>
      <div className="tb-spacer" />
      {screen === "record" && (
        <span className="chip tb-hotkey" title="Global dictation hotkey">
          ⌃⇧V
        </span>
      )}
      <button
        type="button"
        className="btn ghost icon"
        title="Toggle appearance"
        aria-label="Toggle appearance"
        onClick={toggleTheme}
      >
        {theme === "light" ? <MoonIcon size={15} /> : <SunIcon size={15} />}
      </button>
      <div className="tb-window-buttons">
        <button
          type="button"
          className="btn ghost icon"
          title="Minimize"
          aria-label="Minimize"
          onClick={() => windowCall("minimize")}
        >
          <MinusIcon size={14} />
        </button>
        <button
          type="button"
          className="btn ghost icon"
          title="Maximize"
          aria-label="Maximize"
          onClick={() => windowCall("toggleMaximize")}
        >
          <SquareIcon size={12} />
        </button>
        <button
          type="button"
          className="btn ghost icon tb-close"
          title="Close"
          aria-label="Close"
          onClick={() => windowCall("close")}
        >
          <XIcon size={14} />
        </button>
      </div>
    </header>
  );
}
