// The main window's navigation: the sources, the library and the settings.
import type { ComponentType } from "react";
import type { TextKey } from "../i18n/texts";
import { useText } from "../i18n/texts";
import { useAppPreferences, type Screen } from "../stores/appPreferences";
import { useLiveTranscript, type CaptureMode } from "../stores/liveTranscript";
import {
  ClockIcon,
  FileIcon,
  GearIcon,
  LinkIcon,
  LiveIcon,
  MicIcon,
  SidebarIcon,
  type IconProps,
} from "../components/icons";

interface Item {
  id: Screen;
  icon: ComponentType<IconProps>;
  mode?: CaptureMode;
}

const SOURCES: Item[] = [
  { id: "record", icon: MicIcon, mode: "mic" },
  { id: "file", icon: FileIcon },
  { id: "link", icon: LinkIcon },
  { id: "live", icon: LiveIcon, mode: "system" },
];

export function Sidebar() {
  const t = useText();
  const screen = useAppPreferences((s) => s.screen);
  const collapsed = useAppPreferences((s) => s.sidebarCollapsed);
  const setCollapsed = useAppPreferences((s) => s.setSidebarCollapsed);
  const setScreen = useAppPreferences((s) => s.setScreen);
  const openSettings = useAppPreferences((s) => s.openSettings);
  const recording = useLiveTranscript((s) => s.recording);
  const mode = useLiveTranscript((s) => s.mode);

  const item = (it: Item, active: boolean) => {
    const label = t(`nav.${it.id}` as TextKey);
    const Icon = it.icon;
    return (
      <button
        key={it.id}
        type="button"
        className={`sb-item${active ? " active" : ""}`}
        aria-current={active ? "page" : undefined}
        title={collapsed ? label : undefined}
        aria-label={label}
        onClick={() => setScreen(it.id)}
      >
        <Icon size={16} />
        {!collapsed && <span className="sb-label">{label}</span>}
        {recording && it.mode !== undefined && it.mode === mode && <span className="sb-rec-dot" />}
      </button>
    );
  };

  return (
    <nav className={`ov-sidebar${collapsed ? " collapsed" : ""}`} aria-label="Sidebar">
      <button
        type="button"
        className="sb-collapse"
        title={t(collapsed ? "nav.showSidebar" : "nav.hideSidebar")}
        aria-label={t(collapsed ? "nav.showSidebar" : "nav.hideSidebar")}
        onClick={() => setCollapsed(!collapsed)}
      >
        <SidebarIcon size={15} />
      </button>
      <div className="sb-group-label">{t("nav.sources")}</div>
      {SOURCES.map((it) => item(it, screen === it.id))}
      <div className="sb-group-label">{t("nav.library")}</div>
      {item({ id: "history", icon: ClockIcon }, screen === "history" || screen === "transcript")}
      <div className="sb-spacer" />
      <button
        type="button"
        className="sb-item"
        title={collapsed ? t("nav.settings") : undefined}
        aria-label={t("nav.settings")}
        onClick={() => openSettings("general")}
      >
        <GearIcon size={16} />
        {!collapsed && <span className="sb-label">{t("nav.settings")}</span>}
      </button>
    </nav>
  );
}
