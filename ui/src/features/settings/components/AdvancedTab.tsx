// Advanced: live streaming, decoding, custom vocabulary, voice-activity detection and the notes vault.
import { useUiPreferences } from "../../../stores/uiPreferences";
import { SettingsRow } from "../../../components/controls";
import { InfoIcon, WaveformIcon } from "../../../components/icons";
import { Slider } from "../../../components/Slider";
import { BoltIcon } from "./icons";
import { Group, MenuPicker, SwitchRow } from "./parts";

/** The live-streaming defaults the Reset button puts back. */
export const LIVE_DEFAULTS = {
  passWindowSec: 2.5,
  updateIntervalSec: 2,
  maxBuffer: "8s",
  beam: "5",
  skipSilence: true,
  wordTimestamps: false,
} as const;

// Slider positions 0..1 over each setting's range; written unrounded.
export const passWindowAt = (position: number) => 1 + position * 7;
export const passWindowPosition = (sec: number) => (sec - 1) / 7;
export const updateIntervalAt = (position: number) => 0.5 + position * 3.5;
export const updateIntervalPosition = (sec: number) => (sec - 0.5) / 3.5;

export function AdvancedTab() {
  const ui = useUiPreferences();
  const reset = () => {
    ui.setNumber("passWindowSec", LIVE_DEFAULTS.passWindowSec);
    ui.setNumber("updateIntervalSec", LIVE_DEFAULTS.updateIntervalSec);
    ui.set("maxBuffer", LIVE_DEFAULTS.maxBuffer);
    ui.set("beam", LIVE_DEFAULTS.beam);
    ui.setBool("skipSilence", LIVE_DEFAULTS.skipSilence);
    ui.setBool("wordTimestamps", LIVE_DEFAULTS.wordTimestamps);
  };
  return (
    <>
      <div className="set-head">
        <h3 className="set-head-title">Live streaming</h3>
        <button type="button" className="btn small" onClick={reset}>
          <BoltIcon size={12} />
          Reset
        </button>
      </div>
      <div className="inset-list">
        <SettingsRow label="Pass window" sub={`${ui.passWindowSec.toFixed(1)}s of audio per pass`}>
          <div className="set-slider">
            <Slider
              label="Pass window"
              value={passWindowPosition(ui.passWindowSec)}
              onChange={(p) => ui.setNumber("passWindowSec", passWindowAt(p))}
            />
          </div>
        </SettingsRow>
        <SettingsRow label="Update interval" sub={`Transcribe every ${ui.updateIntervalSec.toFixed(1)}s`}>
          <div className="set-slider">
            <Slider
              label="Update interval"
              value={updateIntervalPosition(ui.updateIntervalSec)}
              onChange={(p) => ui.setNumber("updateIntervalSec", updateIntervalAt(p))}
            />
          </div>
        </SettingsRow>
        <SettingsRow icon={<BoltIcon />} label="Max buffer" sub="Drops oldest audio beyond this to stay real-time">
          <MenuPicker menu="maxbuf" value={ui.maxBuffer} label="Max buffer" />
        </SettingsRow>
      </div>
      <Group heading="Decoding">
        <SettingsRow icon={<BoltIcon />} label="Beam size">
          <MenuPicker menu="beam" value={ui.beam} label="Beam size" />
        </SettingsRow>
        <SwitchRow
          icon={<WaveformIcon />}
          label="Skip silence"
          sub="Drop near-silent passes (RMS gate)"
          setting="skipSilence"
        />
        <SwitchRow icon={<InfoIcon />} label="Word-level timestamps" setting="wordTimestamps" />
      </Group>
      <section className="set-group">
        <h3 className="set-group-h">Custom vocabulary</h3>
        <p className="set-note">
          Names, jargon & acronyms to bias transcription toward the right spelling (Whisper engines). Comma- or
          space-separated.
        </p>
        <textarea
          className="field set-vocab"
          rows={3}
          aria-label="Custom vocabulary"
          placeholder="Orlavinth, Kubernetes, PostgreSQL, OAuth, gRPC"
          value={ui.customVocab}
          onChange={(e) => ui.set("customVocab", e.target.value)}
        />
      </section>
      <Group heading="Voice activity detection">
        <SwitchRow
          icon={<WaveformIcon />}
          label="Neural VAD (Silero)"
          sub="Experimental · skips non-speech to cut hallucinations"
          setting="vadEnabled"
        />
      </Group>
      {ui.vadEnabled && (
        <div className="set-group">
          <p className="set-note">
            The Silero VAD model downloads automatically on first launch — no setup needed. This path is filled in for
            you; only change it to point at a custom model.
          </p>
          <input
            className="field"
            aria-label="VAD model path"
            placeholder="Auto-downloaded (ggml-silero-v6.2.0.bin)"
            value={ui.vadModelPath}
            onChange={(e) => ui.set("vadModelPath", e.target.value)}
          />
        </div>
      )}
      <section className="set-group">
        <h3 className="set-group-h">Integrations</h3>
        <p className="set-note">
          Obsidian vault folder — exporting sends a Markdown file to a <code>Orlavinth</code> subfolder inside it.
        </p>
        <input
          className="field"
          aria-label="Obsidian vault folder"
          placeholder="~/Documents/Obsidian/MyVault"
          value={ui.obsidianVault}
          onChange={(e) => ui.set("obsidianVault", e.target.value)}
        />
      </section>
    </>
  );
}
