// General: the compute device, the watch folder, dictation, per-app clean-up prompts, the interface language
// and the update check.
import { useState } from "react";
import { isDesktopShell, pickFolder } from "../../../backend";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { SettingsRow } from "../../../components/controls";
import {
  FileIcon,
  KeyboardIcon,
  MicIcon,
  PencilIcon,
  SparklesIcon,
  WaveformIcon,
  XIcon,
} from "../../../components/icons";
import { HotkeyField } from "../../../components/HotkeyField";
import { UpdatesSection } from "./UpdatesSection";
import { BoltIcon, FolderIcon, GlobeIcon, PlusIcon } from "./icons";
import { Group, MenuPicker, SwitchRow } from "./parts";

const FOLDER_TITLE = "Choose a folder to watch";

/** The compute-device note: the core's GPUs, else the adapter the probe named, else still looking, else none. */
export function deviceNote(gpuNames: readonly string[], detectedGpu: string, detecting: boolean): string {
  if (gpuNames.length > 0) return `Detected: ${gpuNames.join(", ")}`;
  if (detectedGpu !== "") return `Detected: ${detectedGpu}`;
  return detecting ? "Detecting available GPU…" : "Detected: none";
}

function WatchFolderRow() {
  const folder = useUiPreferences((s) => s.watchFolder);
  const set = useUiPreferences((s) => s.set);
  const choose = async () => {
    if (!isDesktopShell()) return;
    try {
      const picked = await pickFolder(FOLDER_TITLE);
      if (typeof picked === "string" && picked !== "") set("watchFolder", picked);
    } catch (error) {
      log.warn("folder picker failed:", error);
    }
  };
  return (
    <SettingsRow
      icon={<FolderIcon />}
      label="Watch folder"
      sub="Every audio/video file dropped in is transcribed and exported automatically"
    >
      {folder !== "" && (
        <button type="button" className="btn ghost icon" title="Stop watching" onClick={() => set("watchFolder", "")}>
          <XIcon size={12} />
        </button>
      )}
      <button type="button" className="btn set-folder" title={folder || FOLDER_TITLE} onClick={() => void choose()}>
        {folder || "Off"}
      </button>
    </SettingsRow>
  );
}

function AppPrompts() {
  const prompts = useUiPreferences((s) => s.appPrompts);
  const setAppPrompts = useUiPreferences((s) => s.setAppPrompts);
  const [app, setApp] = useState("");
  const [prompt, setPrompt] = useState("");
  const ready = app.trim() !== "" && prompt.trim() !== "";
  const add = () => {
    if (!ready) return;
    setAppPrompts([...useUiPreferences.getState().appPrompts, { app: app.trim(), prompt: prompt.trim() }]);
    setApp("");
    setPrompt("");
  };
  return (
    <section className="set-group">
      <h3 className="set-group-h">Per-app style</h3>
      <p className="set-note">
        A cleanup prompt per app (matched by its name, e.g. <code>outlook</code>, <code>slack</code>, <code>code</code>
        ). Used instead of the default when AI cleanup is on.
      </p>
      {prompts.length > 0 && (
        <div className="inset-list">
          {prompts.map((p, i) => (
            <div key={i} className="inset-row set-prompt">
              <div className="set-prompt-text">
                <code className="set-prompt-app">{p.app}</code>
                <div className="set-prompt-body">{p.prompt}</div>
              </div>
              <button
                type="button"
                className="btn ghost"
                title="Remove"
                aria-label={`Remove ${p.app}`}
                onClick={() => setAppPrompts(useUiPreferences.getState().appPrompts.filter((_, at) => at !== i))}
              >
                <XIcon size={12} />
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="set-prompt-add">
        <input
          className="field set-prompt-app-field"
          placeholder="App (e.g. outlook)"
          aria-label="App (e.g. outlook)"
          value={app}
          onChange={(e) => setApp(e.target.value)}
        />
        <input
          className="field set-prompt-field"
          placeholder="Cleanup prompt for this app"
          aria-label="Cleanup prompt for this app"
          value={prompt}
          onChange={(e) => setPrompt(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") add();
          }}
        />
        <button type="button" className="btn" disabled={!ready} onClick={add}>
          <PlusIcon size={12} />
          Add
        </button>
      </div>
    </section>
  );
}

export function GeneralTab() {
  const gpuDevices = useAppPreferences((s) => s.gpuDevices);
  const detectedGpu = useUiPreferences((s) => s.detectedGpu);
  const detecting = useUiPreferences((s) => s.gpuDetection === "detecting");
  const computeDevice = useUiPreferences((s) => s.computeDevice);
  const appLanguage = useUiPreferences((s) => s.appLanguage);
  return (
    <>
      <Group heading="Transcription">
        <SettingsRow
          icon={<BoltIcon />}
          label="Compute device"
          sub={deviceNote(
            gpuDevices.map((g) => g.name),
            detectedGpu,
            detecting,
          )}
        >
          <MenuPicker menu="device" value={computeDevice} label="Compute device" />
        </SettingsRow>
        <WatchFolderRow />
      </Group>
      <Group heading="Dictation">
        <SettingsRow
          icon={<KeyboardIcon />}
          label="Global dictation hotkey"
          sub="Type transcribed speech into any focused app"
        >
          <HotkeyField setting="hotkey" />
        </SettingsRow>
        <SettingsRow
          icon={<PencilIcon />}
          label="Write mode hotkey"
          sub="Select text anywhere, speak an instruction, and replace it with the AI rewrite"
        >
          <HotkeyField setting="rewriteHotkey" />
        </SettingsRow>
        <SwitchRow
          icon={<WaveformIcon />}
          label="Type while speaking"
          sub="Stream each recognized line into the app immediately (arrives in ~2s bursts)"
          setting="dictationStream"
        />
        <SwitchRow
          icon={<PencilIcon />}
          label="Voice commands"
          sub={'Say "comma", "period", "new line", "new paragraph" or "delete that" while dictating'}
          setting="dictationCommands"
        />
        <SwitchRow
          icon={<SparklesIcon />}
          label="AI cleanup"
          sub="Cleaned: local AI fixes grammar and drops filler words before typing (off = raw; not used while streaming)"
          setting="dictationClean"
        />
        <SwitchRow
          icon={<FileIcon />}
          label="Save dictations to History"
          sub="Keep every dictation session — transcript + audio — in the History tab"
          setting="saveDictationHistory"
        />
        <SwitchRow
          icon={<MicIcon />}
          label="Run in background"
          sub="Closing the window keeps Orlavinth in the system tray (dictation stays available). Off: closing quits the app."
          setting="runInBackground"
        />
      </Group>
      <AppPrompts />
      <Group heading="Application">
        <SettingsRow icon={<GlobeIcon />} label="App language">
          <MenuPicker menu="uilang" value={appLanguage} label="App language" />
        </SettingsRow>
      </Group>
      <UpdatesSection />
    </>
  );
}
