// The main window: sidebar, title bar and the current screen, with the menus and the warning toast above them.
import { CaptureScreen } from "../features/capture/components/CaptureScreen";
import { FileScreen } from "../features/file/components/FileScreen";
import { HistoryScreen } from "../features/history/components/HistoryScreen";
import { LinkScreen } from "../features/link/components/LinkScreen";
import { MenuHost } from "../features/menus/components/MenuHost";
import { WarningToast } from "../features/menus/components/WarningToast";
import { SettingsSheet } from "../features/settings/components/SettingsSheet";
import { TranscriptView } from "../features/transcript/components/TranscriptView";
import { useAppPreferences, type Screen } from "../stores/appPreferences";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { useShellTasks } from "./useShellTasks";

function CurrentScreen({ screen }: { screen: Screen }) {
  switch (screen) {
    case "file":
      return <FileScreen />;
    case "link":
      return <LinkScreen />;
    case "history":
      return <HistoryScreen />;
    case "transcript":
      return <TranscriptView />;
    default:
      return <CaptureScreen />;
  }
}

export function MainShell() {
  useShellTasks();
  const screen = useAppPreferences((s) => s.screen);
  return (
    <div className="ov-window embed">
      <div className="ov-body">
        <Sidebar />
        <div className="ov-main">
          <TitleBar />
          <main className="app app--main ov-content" aria-label={screen}>
            <CurrentScreen screen={screen} />
          </main>
        </div>
      </div>
      <SettingsSheet />
      <MenuHost />
      <WarningToast />
    </div>
  );
}
