// Fetches the audio of a media link onto this machine and hands it to the File screen.
import { useEffect, useRef, useState } from "react";
import { fetchLink, isDesktopShell, messageOf, onEvent, type DownloadAudioResult } from "../../../backend";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useMenu } from "../../../stores/menu";
import { clickPoint, ProgressBar, Spinner } from "../../../components/controls";
import { CheckCircleIcon, DownloadIcon, InfoIcon, WaveformIcon } from "../../../components/icons";

type Phase = "idle" | "fetching" | "ready" | "error";

const SAMPLE: DownloadAudioResult = { path: "", title: "Sample episode" };

export function LinkScreen() {
  const desktop = isDesktopShell();
  const modelName = useAppPreferences((s) => s.model.name);
  const openMenu = useMenu((s) => s.openMenu);
  const [link, setLink] = useState("");
  const [phase, setPhase] = useState<Phase>("idle");
  const [progress, setProgress] = useState(0);
  const [result, setResult] = useState<DownloadAudioResult | null>(null);
  const [error, setError] = useState("");
  const stopListening = useRef<(() => void) | null>(null);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
      stopListening.current?.();
      stopListening.current = null;
    };
  }, []);

  const fetchNow = async () => {
    const url = link.trim();
    if (!url) return;
    setPhase("fetching");
    setProgress(0);
    setError("");
    setResult(null);
    if (!desktop) {
      const timer = setInterval(() => {
        setProgress((p) => {
          const next = Math.min(1, p + 0.07);
          if (next >= 1) {
            clearInterval(timer);
            setResult(SAMPLE);
            setPhase("ready");
          }
          return next;
        });
      }, 180);
      return;
    }
    stopListening.current?.();
    stopListening.current = null;
    let off: (() => void) | null = null;
    let ended = false;
    try {
      off = await onEvent("link:progress", (p) => {
        if (!ended && shown.current && typeof p.progress === "number" && Number.isFinite(p.progress))
          setProgress(p.progress);
      });
      stopListening.current = off;
      const answer = await fetchLink(url);
      if (!shown.current) return;
      setResult(answer);
      setPhase("ready");
      setProgress(1);
    } catch (failure) {
      if (!shown.current) return;
      setError(messageOf(failure));
      setPhase("error");
    } finally {
      ended = true;
      off?.();
      if (stopListening.current === off) stopListening.current = null;
    }
  };

  const transcribe = () => {
    const app = useAppPreferences.getState();
    if (!desktop) {
      app.setScreen("transcript");
      return;
    }
    if (!result) return;
    app.setPendingFile({ path: result.path, name: `${result.title}.m4a`, source: "link", title: result.title });
    app.setScreen("file");
  };

  const fetching = phase === "fetching";
  return (
    <div className="ov-pad link-screen">
      <div className="card link-card">
        <h2 className="card-title">Transcribe from a link</h2>
        <p className="card-sub">Paste a video or podcast URL — the audio downloads locally, then transcribes.</p>
        <form
          className="link-form"
          onSubmit={(e) => {
            e.preventDefault();
            void fetchNow();
          }}
        >
          <input
            className="field"
            type="text"
            inputMode="url"
            aria-label="Link"
            placeholder="https://…  (YouTube, podcast, direct media)"
            value={link}
            disabled={fetching}
            onChange={(e) => setLink(e.target.value)}
          />
          <button type="submit" className="btn primary" disabled={fetching || link.trim() === ""}>
            {fetching ? <Spinner size={14} /> : <DownloadIcon size={14} />}
            {fetching ? "Fetching" : "Fetch"}
          </button>
        </form>

        {fetching && (
          <div className="link-progress" role="status">
            <span>{`Downloading audio stream… ${Math.round(progress * 100)}%`}</span>
            <ProgressBar value={progress} />
          </div>
        )}
        {phase === "error" && (
          <div className="link-error" role="alert">
            <InfoIcon size={16} />
            <div>
              <div>{error}</div>
              {error.includes("yt-dlp") && (
                <div className="link-hint">
                  Orlavinth downloads yt-dlp automatically on first use — check your internet connection and try again.
                </div>
              )}
            </div>
          </div>
        )}
        {phase === "ready" && result && (
          <div className="link-ready">
            <CheckCircleIcon size={18} style={{ color: "#34c759" }} />
            <div className="link-ready-text">
              <div className="file-name">{result.title}</div>
              <div className="file-sub">Audio downloaded locally · ready to transcribe</div>
            </div>
            <button type="button" className="btn primary" onClick={transcribe}>
              <WaveformIcon size={14} />
              Transcribe
            </button>
          </div>
        )}
      </div>
      <div className="link-model">
        {" Model: "}
        <b>{modelName}</b>
        <button
          type="button"
          className="btn ghost"
          onClick={(e) => {
            const { x, y } = clickPoint(e);
            openMenu("model", x, y);
          }}
        >
          Change
        </button>
      </div>
    </div>
  );
}
