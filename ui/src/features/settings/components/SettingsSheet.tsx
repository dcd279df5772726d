// The Settings sheet, drawn over the main window while a tab is open.
import { useEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { useText, type TextKey } from "../../../i18n/texts";
import { useAppPreferences } from "../../../stores/appPreferences";
import { GearIcon, SparklesIcon, SunIcon, TranslateIcon } from "../../../components/icons";
import { closeOnBackdrop, useFocusScope } from "../../../components/hooks/useFocusScope";
import { AccountSection } from "./AccountSection";
import { AdvancedTab } from "./AdvancedTab";
import { AiTab } from "./AiTab";
import { AppearanceTab } from "./AppearanceTab";
import { GeneralTab } from "./GeneralTab";
import { BoltIcon, PersonIcon, PersonsIcon, ProcessorIcon } from "./icons";
import { ModelsTab } from "./ModelsTab";
import { SpeakersTab } from "./SpeakersTab";
import { TranslationTab } from "./TranslationTab";

interface Tab {
  id: string;
  /** An interface-text key, or a label that stays the same in every language. */
  label: TextKey | { fixed: string };
  icon: ReactNode;
  content: ComponentType;
}

export const SETTINGS_TABS: readonly Tab[] = [
  { id: "general", label: "settings.general", icon: <GearIcon />, content: GeneralTab },
  { id: "models", label: "settings.models", icon: <ProcessorIcon />, content: ModelsTab },
  { id: "ai", label: "settings.ai", icon: <SparklesIcon />, content: AiTab },
  { id: "translate", label: "settings.translate", icon: <TranslateIcon />, content: TranslationTab },
  { id: "speakers", label: "settings.speakers", icon: <PersonsIcon />, content: SpeakersTab },
  { id: "appearance", label: "settings.appearance", icon: <SunIcon />, content: AppearanceTab },
  { id: "advanced", label: "settings.advanced", icon: <BoltIcon />, content: AdvancedTab },
  { id: "account", label: { fixed: "Account" }, icon: <PersonIcon />, content: AccountSection },
];

function Sheet({ requested, onClose }: { requested: string; onClose: () => void }) {
  const text = useText();
  // The shown tab follows `settingsTab` when it changes; a click on the bar changes only the shown tab.
  const [shown, setShown] = useState({ requested, tab: requested });
  const tab = shown.requested === requested ? shown.tab : requested;
  if (shown.requested !== requested) setShown({ requested, tab: requested });
  const current = SETTINGS_TABS.find((t) => t.id === tab) ?? SETTINGS_TABS[0];
  const Content = current.content;
  const panel = useRef<HTMLDivElement>(null);
  useFocusScope(panel, { onEscape: onClose });
  // The keyboard starts on the tab that is shown.
  useEffect(() => panel.current?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]')?.focus(), []);
  return (
    <div className="sheet-scrim" onMouseDown={closeOnBackdrop(onClose)}>
      <div
        ref={panel}
        className="sheet settings-sheet"
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        tabIndex={-1}
      >
        <div className="set-tabs" role="tablist">
          {SETTINGS_TABS.map((t) => {
            const label = typeof t.label === "string" ? text(t.label) : t.label.fixed;
            return (
              <button
                key={t.id}
                type="button"
                role="tab"
                data-tab={t.id}
                aria-selected={t.id === current.id}
                className={`set-tab${t.id === current.id ? " on" : ""}`}
                onClick={() => setShown({ requested, tab: t.id })}
              >
                {t.icon}
                <span>{label}</span>
              </button>
            );
          })}
        </div>
        <div className="set-content" role="tabpanel" data-tab={current.id} key={current.id}>
          <Content />
        </div>
      </div>
    </div>
  );
}

export function SettingsSheet() {
  const open = useAppPreferences((s) => s.settingsOpen);
  const tab = useAppPreferences((s) => s.settingsTab);
  const close = useAppPreferences((s) => s.closeSettings);
  if (!open) return null;
  return <Sheet requested={tab} onClose={close} />;
}
