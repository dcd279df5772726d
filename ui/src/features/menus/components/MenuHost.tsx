// The one host of the choice menus: a transparent layer over the window with the popover placed at the click.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  microphoneMenu,
  PREVIEW_MICROPHONES,
  PREVIEW_SYSTEM_SOURCES,
  systemAudioMenu,
} from "../../../catalogs/options";
import { getAudioDevices, isDesktopShell } from "../../../backend";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useMenu } from "../../../stores/menu";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { CheckIcon, DownloadIcon } from "../../../components/icons";
import { closeOnBackdrop, useFocusScope } from "../../../components/hooks/useFocusScope";
import { buildMenu, placeMenu } from "../api/menus";

export function MenuHost() {
  const open = useMenu((s) => s.open);
  const close = useMenu((s) => s.close);
  const app = useAppPreferences();
  const ui = useUiPreferences();
  const desktop = isDesktopShell();
  const [microphones, setMicrophones] = useState<string[]>(PREVIEW_MICROPHONES);
  const [systemSources, setSystemSources] = useState<string[]>(PREVIEW_SYSTEM_SOURCES);
  const layer = useRef<HTMLDivElement>(null);
  const pop = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<{ for: unknown; left: number; top: number } | null>(null);
  const place = placed && placed.for === open ? placed : null;

  // Escape and a choice give the focus back to the picker; Tab stays among the entries.
  useFocusScope(pop, { open: open !== null, onEscape: close });

  const type = open?.type;
  useEffect(() => {
    if (!desktop || (type !== "mic" && type !== "sys")) return;
    let live = true;
    getAudioDevices().then(
      (devices) => {
        if (!live) return;
        setMicrophones(microphoneMenu(devices));
        setSystemSources((previous) => systemAudioMenu(devices, previous));
      },
      (error) => log.warn("audio device query failed:", error),
    );
    return () => {
      live = false;
    };
  }, [desktop, type, open]);

  // Measure first (drawn invisible), then place inside the sheet or the window.
  useLayoutEffect(() => {
    if (!open || place || !pop.current || !layer.current) return;
    const sheet = document.querySelector(".settings-sheet");
    const box = (sheet ?? layer.current).getBoundingClientRect();
    const size = pop.current.getBoundingClientRect();
    setPlaced({
      for: open,
      ...placeMenu(
        open,
        { width: size.width, height: size.height },
        { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
      ),
    });
  }, [open, place]);

  useEffect(() => {
    if (place) pop.current?.querySelector<HTMLElement>("[aria-checked=true], [role=menuitemradio]")?.focus();
  }, [place]);

  if (!open) return null;
  const menu = buildMenu(open.type, { app, ui, desktop, microphones, systemSources, closeMenu: close });
  const items = () => [...(pop.current?.querySelectorAll<HTMLElement>("[role^=menuitem]") ?? [])];
  return (
    <div ref={layer} className="menu-layer" onMouseDown={closeOnBackdrop(close)}>
      <div
        ref={pop}
        className="pop"
        role="menu"
        aria-label={menu.title ?? open.type}
        tabIndex={-1}
        style={place ? { left: place.left, top: place.top } : { left: open.x, top: open.y, visibility: "hidden" }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            const all = items();
            const at = all.indexOf(document.activeElement as HTMLElement);
            const next = e.key === "ArrowDown" ? at + 1 : at - 1;
            all[(next + all.length) % all.length]?.focus();
          }
        }}
      >
        {menu.title && <div className="pop-title">{menu.title}</div>}
        {menu.entries.map((entry) => {
          const checked = menu.selected !== null && menu.selected === entry.value;
          return (
            <button
              key={entry.key}
              type="button"
              role="menuitemradio"
              aria-checked={checked}
              className="pop-item"
              onClick={() => {
                menu.choose(entry);
                close();
              }}
            >
              <span className="pop-check">{checked && <CheckIcon size={12} />}</span>
              <span className="pop-label">{entry.label}</span>
              {entry.sub && <span className="mi-sub">{entry.sub}</span>}
            </button>
          );
        })}
        {menu.footer && (
          <>
            <div className="pop-sep" />
            <button type="button" role="menuitem" className="pop-item pop-foot" onClick={menu.footer.action}>
              <span className="pop-check">
                <DownloadIcon size={12} />
              </span>
              <span className="pop-label">{menu.footer.label}</span>
            </button>
          </>
        )}
      </div>
    </div>
  );
}
