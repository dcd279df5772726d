// The File screen's file card with its Remove button, and the options the job runs with.
import { PickerButton, SettingsRow, Spinner, Switch } from "../../../components/controls";
import { FileIcon } from "../../../components/icons";
import { clockTime } from "../../../components/time";
import { useMenu } from "../../../stores/menu";
import type { FileScreenActions } from "../hooks/useFileScreenActions";

export function FileCard({ actions }: { actions: FileScreenActions }) {
  const { file, player, remove } = actions;
  if (!file) return null;
  return (
    <div className="card file-card">
      <FileIcon size={20} />
      <div className="file-card-text">
        <div className="file-name">{file.name}</div>
        <div className="file-sub">
          {player.duration > 0 ? `${clockTime(player.duration)} · on-device` : "Ready to transcribe · on-device"}
        </div>
      </div>
      <button type="button" className="btn" onClick={remove}>
        Remove
      </button>
    </div>
  );
}

export function FileOptions({ actions }: { actions: FileScreenActions }) {
  const { app, job, previewBusy, transcribe } = actions;
  const openMenu = useMenu((s) => s.openMenu);
  const busy = job.transcribing || previewBusy;
  return (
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
  );
}
