// What the File screen does: choose a file (also one the Link screen hands over), run the job on it with the chosen
// options, and take what the job found into the saved record.
import { useEffect, useRef, useState } from "react";
import { assetUrl, isDesktopShell, listSummaryModels, pickAudioFile, type SummaryModelInfo } from "../../../backend";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { useFilePlayer } from "../components/FilePlayer";
import { defaultTitle, fileNameOf, jobOptions, SAMPLE_FILE, type ChosenFile } from "../api/fileScreen";
import { useFileJob, type JobEnd } from "./useFileJob";
import { useFileJobEnd } from "./useFileJobEnd";
import { useScreenSummary } from "./useScreenSummary";
import { useTranslationLoop } from "./useTranslationLoop";

export function useFileScreenActions() {
  const desktop = isDesktopShell();
  const app = useAppPreferences();
  const [file, setFile] = useState<ChosenFile | null>(null);
  const [mediaUrl, setMediaUrl] = useState<string | null>(null);
  const [tab, setTab] = useState<"transcript" | "summary">("transcript");
  const [summaryModels, setSummaryModels] = useState<SummaryModelInfo[]>([]);
  const [toast, setToast] = useState<{ seconds: number } | null>(null);
  const [previewBusy, setPreviewBusy] = useState(false);
  const player = useFilePlayer();
  const summary = useScreenSummary();
  // The job's end is handled by the newest `onDone`, set below once it exists.
  const doneHandler = useRef<(end: JobEnd) => void>(() => {});
  const job = useFileJob((end) => doneHandler.current(end));
  const loop = useTranslationLoop(job.segments, {
    enabled: desktop && app.translate,
    language: app.language,
    target: app.target,
    provider: app.provider,
  });

  useEffect(() => {
    if (!desktop) return;
    listSummaryModels().then(setSummaryModels, (error) => log.warn("summary models unavailable:", error));
  }, [desktop]);

  useEffect(() => {
    if (toast === null) return;
    const timer = setTimeout(() => setToast(null), 5000);
    return () => clearTimeout(timer);
  }, [toast]);

  // Forgets what the screen found in the file it shows: the job's lines, translations, summary and playback.
  const forgetFile = () => {
    job.forget();
    loop.reset();
    summary.clear();
    player.reset();
    setMediaUrl(null);
  };

  const choose = (chosen: ChosenFile) => {
    forgetFile();
    setFile(chosen);
    if (chosen.path)
      assetUrl(chosen.path).then(setMediaUrl, (error) => log.warn("no playable address for the file:", error));
  };

  // A file handed over by the Link screen is taken at once, also one handed over before this screen opened.
  const takePending = useRef<() => void>(() => {});
  useEffect(() => {
    const take = () => takePending.current();
    queueMicrotask(take);
    return useAppPreferences.subscribe((s, before) => {
      if (s.pendingFile && s.pendingFile !== before.pendingFile) take();
    });
  }, []);

  const browse = async () => {
    if (!desktop) {
      setFile(SAMPLE_FILE);
      return;
    }
    let path: string | null = null;
    try {
      path = await pickAudioFile();
    } catch (error) {
      log.warn("file dialog failed:", error);
    }
    if (!path) return;
    const name = fileNameOf(path);
    choose({ path, name, source: "file", title: defaultTitle(name) });
  };

  const { startSummary, onDone } = useFileJobEnd({ desktop, job, loop, summary, setTab, setFile, setToast });

  useEffect(() => {
    doneHandler.current = (end) => void onDone(end);
    takePending.current = () => {
      const pending = useAppPreferences.getState().pendingFile;
      if (!pending) return;
      useAppPreferences.getState().setPendingFile(null);
      choose({
        path: pending.path,
        name: pending.name,
        source: pending.source === "link" ? "link" : "file",
        title: pending.title || defaultTitle(pending.name),
      });
    };
  });

  const transcribe = () => {
    if (!file) return;
    if (!desktop) {
      setPreviewBusy(true);
      setTimeout(() => app.setScreen("transcript"), 1800);
      return;
    }
    loop.reset();
    // The summary shown belongs to the lines before; this job's record must not take it.
    summary.clear();
    player.setFollow(true);
    void job.start(jobOptions(file, useAppPreferences.getState(), useUiPreferences.getState()));
  };

  const remove = () => {
    forgetFile();
    setFile(null);
  };

  return {
    desktop,
    app,
    file,
    mediaUrl,
    tab,
    setTab,
    summaryModels,
    toast,
    previewBusy,
    player,
    summary,
    job,
    loop,
    browse,
    startSummary,
    transcribe,
    remove,
  };
}

export type FileScreenActions = ReturnType<typeof useFileScreenActions>;
