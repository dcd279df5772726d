// Transcribes one audio or video file: choose it, set the options, follow the job, then open the saved result.
import { useEffect, useRef, useState } from "react";
import {
  assetUrl,
  isDesktopShell,
  listSummaryModels,
  messageOf,
  pickAudioFile,
  updateRecord,
  type SummaryModelInfo,
} from "../../../backend";
import { AUTO_DETECT } from "../../../i18n/languages";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useMenu } from "../../../stores/menu";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { PickerButton, SettingsRow, Spinner, Switch } from "../../../components/controls";
import { CheckCircleIcon, FileIcon, InfoIcon } from "../../../components/icons";
import { clockTime } from "../../../components/time";
import { defaultTitle, fileNameOf, jobOptions, stageText, summaryPrompt, titleFromSegments } from "../api/fileScreen";
import { useFileJob, type JobEnd } from "../hooks/useFileJob";
import { useScreenSummary } from "../hooks/useScreenSummary";
import { useTranslationLoop } from "../hooks/useTranslationLoop";
import { DropZone } from "./DropZone";
import { FilePlayer, useFilePlayer } from "./FilePlayer";
import { FileResults } from "./FileResults";

interface ChosenFile {
  path: string;
  name: string;
  source: "file" | "link";
  title: string;
}

const SAMPLE_FILE: ChosenFile = { path: "", name: "sample-interview.mp3", source: "file", title: "sample-interview" };

export function FileScreen() {
  const desktop = isDesktopShell();
  const app = useAppPreferences();
  const openMenu = useMenu((s) => s.openMenu);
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

  const choose = (chosen: ChosenFile) => {
    job.forget();
    loop.reset();
    summary.clear();
    player.reset();
    setMediaUrl(null);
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

  const startSummary = (prompt: string) => {
    if (!desktop || job.latest.current.segments.length === 0) return;
    setTab("summary");
    summary.start(
      job.latest.current.segments.map((s) => s.text).join(" "),
      prompt,
      useAppPreferences.getState().summaryModel,
    );
  };

  async function onDone(end: JobEnd) {
    const seconds = Math.max(1, Math.round(end.seconds));
    if (!end.transcriptId) {
      const { segments } = job.latest.current;
      const u = useUiPreferences.getState();
      if (u.autoGenerateTitles) {
        const title = titleFromSegments(segments);
        if (title) setFile((f) => (f ? { ...f, title } : f));
      }
      if (u.autoSummarize && segments.length > 0) startSummary(summaryPrompt(u.summaryFormat));
      setToast({ seconds });
      return;
    }
    await finish(end.transcriptId);
  }

  async function finish(id: string) {
    const prefs = useAppPreferences.getState();
    try {
      if (prefs.translate) await loop.finished().catch(() => {});
      const { segments, speakerMap, speakerNames } = job.latest.current;
      const translations = loop.current.current;
      const numbers = Object.values(speakerMap);
      const highest = numbers.length > 0 ? Math.max(...numbers) : null;
      const screenSummary = summary.textRef.current.trim();
      // Merged into the record as stored when it is written, so a change made elsewhere meanwhile is kept.
      await updateRecord(id, (record) => {
        const source = segments.length > 0 ? segments : record.segments;
        const byId = new Map(record.segments.map((s) => [s.id, s]));
        const built = source.map((s) => {
          const saved = byId.get(s.id);
          return {
            id: s.id,
            start: s.start,
            end: s.end,
            text: s.text,
            translation: translations[s.id] ?? saved?.translation ?? null,
            speaker: speakerMap[s.id] ?? s.speaker ?? saved?.speaker ?? null,
          };
        });
        const summaryText = screenSummary || record.summary || null;
        return {
          ...record,
          translated: prefs.translate || built.some((s) => (s.translation ?? "").trim() !== ""),
          targetLanguage: prefs.translate ? prefs.target : record.targetLanguage,
          summarized: record.summarized || Boolean(summaryText),
          summary: summaryText,
          // Diarized only when speakers were found: a speaker step that failed labelled nothing.
          diarized: record.diarized || highest !== null,
          speakerCount: highest ?? record.speakerCount,
          speakerNames: { ...(record.speakerNames ?? {}), ...speakerNames },
          segments: built,
        };
      });
    } catch (failure) {
      job.setError(messageOf(failure));
    }
    prefs.setActiveTranscriptId(id);
    prefs.setScreen("transcript");
  }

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

  if (!file) return <DropZone onBrowse={() => void browse()} />;

  const busy = job.transcribing || previewBusy;
  const showOptions = !player.playing;
  const lines = desktop ? job.segments : [];
  return (
    <div className="ov-pad file-screen">
      <div className="card file-card">
        <FileIcon size={20} />
        <div className="file-card-text">
          <div className="file-name">{file.name}</div>
          <div className="file-sub">
            {player.duration > 0 ? `${clockTime(player.duration)} · on-device` : "Ready to transcribe · on-device"}
          </div>
        </div>
        <button
          type="button"
          className="btn"
          onClick={() => {
            job.forget();
            loop.reset();
            summary.clear();
            player.reset();
            setMediaUrl(null);
            setFile(null);
          }}
        >
          Remove
        </button>
      </div>

      {desktop && mediaUrl && <FilePlayer player={player} url={mediaUrl} />}

      {showOptions && (
        <>
          <div className="inset-list options-card">
            <SettingsRow label="Language">
              <PickerButton value={app.language} onPick={(x, y) => openMenu("lang", x, y)} title="Language" />
            </SettingsRow>
            <SettingsRow label="Model" sub={`${app.model.langNote} · ${app.model.size}`}>
              <PickerButton value={app.model.name} onPick={(x, y) => openMenu("model", x, y)} title="Model" />
            </SettingsRow>
            <SettingsRow label="Translate" sub="Produce a translated column alongside the original">
              <Switch label="Translate" on={app.translate} onToggle={() => app.setTranslate(!app.translate)} />
            </SettingsRow>
            {app.translate && (
              <>
                <SettingsRow label="Provider">
                  <PickerButton value={app.provider} onPick={(x, y) => openMenu("tprov", x, y)} title="Provider" />
                </SettingsRow>
                <SettingsRow label="Translate to">
                  <PickerButton value={app.target} onPick={(x, y) => openMenu("target", x, y)} title="Translate to" />
                </SettingsRow>
              </>
            )}
            <SettingsRow label="Speaker diarization" sub="Label who is speaking" last>
              <Switch label="Speaker diarization" on={app.diarize} onToggle={() => app.setDiarize(!app.diarize)} />
            </SettingsRow>
          </div>
          <button type="button" className="btn primary lg transcribe-btn" disabled={busy} onClick={transcribe}>
            {busy && <Spinner size={14} />}
            {busy ? "Transcribing…" : "Transcribe"}
          </button>
        </>
      )}

      {job.transcribing && (
        <div className="card job-card" role="status">
          <Spinner />
          <span>{stageText(job.stage, job.progress)}</span>
          <button type="button" className="btn danger" onClick={job.cancel}>
            Cancel
          </button>
        </div>
      )}

      {job.error !== null && (
        <div className="card error-card" role="alert">
          <InfoIcon size={16} />
          <span>
            {job.error}
            {job.error.includes("not downloaded") && (
              <>
                {" — open "}
                <b>Settings → Models</b>
                {" to download it first."}
              </>
            )}
          </span>
        </div>
      )}

      {lines.length > 0 && (
        <FileResults
          file={file}
          segments={lines}
          translations={loop.translations}
          translate={app.translate}
          originalHeading={app.language === AUTO_DETECT ? "Original" : app.language}
          targetHeading={app.target}
          diarize={app.diarize}
          speakerMap={job.speakerMap}
          tab={tab}
          onTab={setTab}
          summary={summary}
          summaryModels={summaryModels}
          onSummarize={startSummary}
          player={player}
        />
      )}

      {toast !== null && (
        <div className="done-toast" role="status">
          <CheckCircleIcon size={16} style={{ color: "#34c759" }} />
          {`Transcribed successfully in ${toast.seconds} seconds.`}
        </div>
      )}
    </div>
  );
}
