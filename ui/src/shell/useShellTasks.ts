// The application-wide tasks of the main window: they start once with the shell and last as long as its page.
import { useEffect, useRef } from "react";
import { installAdapter, ipcAdapter } from "../adapter";
import {
  emitEvent,
  getGpuDevices,
  isDesktopShell,
  listModels,
  releaseModels,
  setDictationHotkey,
  setRewriteHotkey,
  takeStartupNotices,
  whisperJobRunning,
} from "../backend";
import type { SpeechModelRecord } from "../catalogs/speechModels";
import { installAccountDeepLinks, useAccount } from "../features/settings/api/accountStore";
import { handsFreeActive } from "./handsFreeFlows";
import { useHandsFreeFlows } from "./useHandsFreeFlows";
import { loadHardwareProbe } from "../features/settings/api/probe";
import { useWatchFolder } from "../features/watch/useWatchFolder";
import { whisperCode } from "../i18n/languages";
import { getAllWindows, getCurrentWindow } from "../ipc/window";
import { log } from "../runtime";
import { ensureBackgroundModels, webviewGpuName } from "../speakers";
import { applyAccent } from "../stores/accent";
import { applyAppearance, useAppPreferences } from "../stores/appPreferences";
import { useLiveTranscript } from "../stores/liveTranscript";
import { useUiPreferences } from "../stores/uiPreferences";

const quietly = (p: Promise<unknown>) => void p.catch(() => {});

function startOnce(): void {
  const gpu = webviewGpuName();
  if (gpu) useUiPreferences.setState({ detectedGpu: gpu });
  if (!isDesktopShell()) {
    useUiPreferences.setState({ gpuDetection: "done" });
    return;
  }
  // The desktop's web view masks its renderer's name: the system's own adapter name stands in for it. The probe
  // is the one the Models tab's advice reads, so both tabs name the same adapter, or none.
  const adapter = loadHardwareProbe(gpu ?? "").then((probe) => {
    useUiPreferences.setState({ detectedGpu: probe.gpu ?? "" });
  });
  const listed = getGpuDevices().then((devices) => {
    if (devices.length > 0) useAppPreferences.getState().setGpuDevices(devices);
  });
  // Found or not, failed or not: once both have answered, nothing is being detected any more.
  void Promise.allSettled([adapter, listed]).then(() => useUiPreferences.setState({ gpuDetection: "done" }));
  quietly(
    ensureBackgroundModels().then((path) => {
      const ui = useUiPreferences.getState();
      if (path && ui.vadModelPath.trim() === "") ui.set("vadModelPath", path);
    }),
  );
  quietly(loadInstalledModels());
  // What went wrong as the core started (a settings file moved aside) happened before any window listened.
  quietly(
    takeStartupNotices().then(async (notices) => {
      if (notices.length > 0) await emitEvent("system:warning", { message: notices.join(" ") });
    }),
  );
}

/** The installed models become the ready list; a stored active model that is gone gives way to the first one. */
export async function loadInstalledModels(): Promise<void> {
  const installed: SpeechModelRecord[] = (await listModels())
    .filter((m) => m.downloaded)
    .map((m) => ({ id: m.id, name: m.name, size: m.size_label, langNote: m.langs, backend: m.backend }));
  const app = useAppPreferences.getState();
  app.setReadyModels(installed);
  if (installed.length > 0 && !installed.some((m) => m.id === app.model.id)) app.setModel(installed[0]);
}

/**
 * Closing the main window: in the background it only hides (the models are released unless something still
 * uses them); otherwise every window goes and the application ends with them.
 */
function captureRunning(): boolean {
  try {
    return ipcAdapter().isCapturing();
  } catch {
    return false;
  }
}

export async function onMainWindowClose(event: { preventDefault(): void }): Promise<void> {
  event.preventDefault();
  const main = getCurrentWindow();
  if (useUiPreferences.getState().runInBackground) {
    // A capture still ending after Stop counts as running: its last segments need the models.
    const busy = useLiveTranscript.getState().recording || captureRunning() || whisperJobRunning() || handsFreeActive();
    if (!busy) quietly(releaseModels());
    await main.hide().catch(() => {});
    return;
  }
  try {
    for (const w of await getAllWindows()) {
      if (w.label !== main.label) await w.destroy().catch(() => {});
    }
  } catch {
    // listing failed: the main window still goes
  }
  await main.destroy().catch(() => {});
}

export function useShellTasks(): void {
  const theme = useAppPreferences((s) => s.theme);
  const accent = useAppPreferences((s) => s.accent);
  const modelId = useAppPreferences((s) => s.model.id);
  const language = useAppPreferences((s) => s.language);
  const hotkey = useUiPreferences((s) => s.hotkey);
  const rewriteHotkey = useUiPreferences((s) => s.rewriteHotkey);
  const desktop = isDesktopShell();

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    installAdapter();
    try {
      startOnce();
    } catch (error) {
      log.warn("shell start-up:", error);
    }
  }, []);
  useHandsFreeFlows();

  // The account's status, and sign-in links that come back to the application, for as long as the shell lives.
  useEffect(() => {
    void useAccount.getState().refresh();
    return installAccountDeepLinks();
  }, []);

  useEffect(() => {
    applyAppearance(theme);
    if (desktop) quietly(emitEvent("app:theme", { theme }));
  }, [theme, desktop]);

  useEffect(() => applyAccent(accent, document.documentElement), [accent]);

  useEffect(() => {
    if (desktop) quietly(setDictationHotkey(hotkey, modelId, whisperCode(language)));
  }, [desktop, hotkey, modelId, language]);

  useEffect(() => {
    if (desktop) quietly(setRewriteHotkey(rewriteHotkey, modelId, whisperCode(language)));
  }, [desktop, rewriteHotkey, modelId, language]);

  useWatchFolder();

  useEffect(() => {
    if (!desktop) return;
    let off: (() => void) | undefined;
    let live = true;
    getCurrentWindow()
      .onCloseRequested(onMainWindowClose)
      .then(
        (unlisten) => {
          if (live) off = unlisten;
          else unlisten();
        },
        (error) => log.warn("close handling unavailable:", error),
      );
    return () => {
      live = false;
      off?.();
    };
  }, [desktop]);
}
