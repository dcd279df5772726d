// The "Updates" section at the end of the General tab: checks the update feed when asked, shows the version on
// offer with the start of its notes, and downloads, verifies and installs it before the application restarts.
// Its state is the section's own: leaving the tab starts it afresh.
import { useEffect, useRef, useState } from "react";
import {
  appVersion,
  checkForUpdate,
  downloadAndInstallUpdate,
  errorText,
  restartApp,
  type UpdateDownloadEvent,
} from "../../../backend";
import { DownloadIcon } from "../../../components/icons";
import { CHECK_FAILED, NOTES_LIMIT, progressPercent, statusText, type UpdateState } from "../api/updateState";

export function UpdatesSection() {
  const [version, setVersion] = useState<string | null>(null);
  const [state, setState] = useState<UpdateState>({ kind: "idle" });
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    appVersion().then(
      (v) => live.current && setVersion(v),
      () => {},
    );
    return () => {
      live.current = false;
    };
  }, []);

  const show = (next: UpdateState) => {
    if (live.current) setState(next);
  };
  const failed = (error: unknown) => show({ kind: "error", message: errorText(error, CHECK_FAILED) });

  const check = async () => {
    show({ kind: "checking" });
    try {
      const offer = await checkForUpdate();
      show(offer ? { kind: "available", offer } : { kind: "current" });
    } catch (error) {
      failed(error);
    }
  };

  const update = async () => {
    let received = 0;
    let total: number | null = null;
    show({ kind: "downloading", received, total });
    try {
      // Asked again: the offer may have been withdrawn since the check.
      const offer = await checkForUpdate();
      if (!offer) {
        show({ kind: "current" });
        return;
      }
      await downloadAndInstallUpdate(offer, (event: UpdateDownloadEvent) => {
        if (event.event === "Started") {
          total = event.data.contentLength ?? null;
          received = 0;
          show({ kind: "downloading", received, total });
        } else if (event.event === "Progress") {
          received += event.data.chunkLength;
          show({ kind: "downloading", received, total });
        } else {
          show({ kind: "installing" });
        }
      });
      await restartApp();
    } catch (error) {
      failed(error);
    }
  };

  const busy = state.kind === "checking" || state.kind === "downloading" || state.kind === "installing";
  const installable = state.kind === "available" && !state.offer.installNote;
  const notes = state.kind === "available" ? state.offer.body.slice(0, NOTES_LIMIT) : "";

  return (
    <section className="set-group upd-section" data-section="updates">
      <h3 className="set-group-h">Updates</h3>
      <div className="inset-list">
        <div className="inset-row settings-row">
          <span className="settings-row-icon">
            <DownloadIcon />
          </span>
          <div className="settings-row-text">
            <div className="settings-row-label">{version ? `Version ${version}` : "Orlavinth"}</div>
            <div className={`settings-row-sub upd-status${state.kind === "error" ? " upd-error" : ""}`} role="status">
              {statusText(state)}
            </div>
          </div>
          <div className="settings-row-trail">
            {installable ? (
              <button type="button" className="btn primary" onClick={() => void update()}>
                Update now
              </button>
            ) : (
              <button type="button" className="btn" disabled={busy} onClick={() => void check()}>
                {state.kind === "checking" ? "Checking…" : "Check for updates"}
              </button>
            )}
          </div>
        </div>
        {state.kind === "downloading" && (
          <div className="upd-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100}>
            <div className="upd-bar-fill" style={{ width: `${progressPercent(state.received, state.total)}%` }} />
          </div>
        )}
      </div>
      {state.kind === "available" && state.offer.installNote && <p className="upd-note">{state.offer.installNote}</p>}
      {notes && <p className="upd-notes">{notes}</p>}
    </section>
  );
}
