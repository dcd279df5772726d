// The capture screens' toolbar: the input, language and model pickers, the Translate, Speakers and Timestamps
// toggles, and the translation's pickers before the first line.
import { PickerButton } from "../../../components/controls";
import { ArrowRightIcon, ClockIcon, MicIcon, TranslateIcon } from "../../../components/icons";
import { useMenu } from "../../../stores/menu";
import type { CaptureScreenState } from "../hooks/useCaptureScreen";
import { SpeakerIcon, UsersIcon } from "./icons";

function Toggle(p: {
  label: string;
  on: boolean;
  icon: React.ReactNode;
  disabled?: boolean;
  title?: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`capture-toggle${p.on ? " on" : ""}`}
      aria-pressed={p.on}
      disabled={p.disabled}
      title={p.title}
      onClick={p.onClick}
    >
      {p.icon}
      {p.label}
    </button>
  );
}

export function CaptureToolbar({ screen }: { screen: CaptureScreenState }) {
  const { app, kind, busy, hasLines } = screen;
  const openMenu = useMenu((s) => s.openMenu);
  return (
    <>
      <div className="capture-row">
        {kind === "record" ? (
          <PickerButton
            icon={<MicIcon size={14} />}
            value={app.micDevice}
            title="Microphone"
            disabled={busy}
            onPick={(x, y) => openMenu("mic", x, y)}
          />
        ) : (
          <PickerButton
            icon={<SpeakerIcon size={14} />}
            value={app.sysSource}
            title="System audio source"
            disabled={busy}
            onPick={(x, y) => openMenu("sys", x, y)}
          />
        )}
        <PickerButton value={app.language} title="Language" disabled={busy} onPick={(x, y) => openMenu("lang", x, y)} />
        <PickerButton value={app.model.name} title="Model" disabled={busy} onPick={(x, y) => openMenu("model", x, y)} />
      </div>

      <div className="capture-row">
        <Toggle
          label="Translate"
          icon={<TranslateIcon size={14} />}
          on={app.translate}
          onClick={() => app.setTranslate(!app.translate)}
        />
        <Toggle
          label="Speakers"
          icon={<UsersIcon size={14} />}
          on={app.diarize}
          disabled={busy}
          onClick={() => app.setDiarize(!app.diarize)}
        />
        <Toggle
          label="Timestamps"
          icon={<ClockIcon size={14} />}
          on={app.timestamps}
          disabled={busy}
          title="Off: flowing dictation-style text instead of timestamped lines"
          onClick={() => app.setTimestamps(!app.timestamps)}
        />
      </div>

      {app.translate && !hasLines && (
        <div className="capture-row capture-translate-bar">
          <PickerButton
            label="Provider"
            value={app.provider}
            title="Provider"
            onPick={(x, y) => openMenu("tprov", x, y)}
          />
          <PickerButton label="From" value={app.language} title="From" onPick={(x, y) => openMenu("lang", x, y)} />
          <ArrowRightIcon size={14} />
          <PickerButton label="To" value={app.target} title="To" onPick={(x, y) => openMenu("target", x, y)} />
        </div>
      )}
    </>
  );
}
