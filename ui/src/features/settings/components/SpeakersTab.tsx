// Speakers: which diarization models to use and fetch, how many speakers to look for, and remembered voices.
import { useEffect, useState } from "react";
import { isDesktopShell, type DiarizeModelInfo } from "../../../backend";
import { locale } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { deleteProfile, listProfiles, type VoiceProfile } from "../../../voices";
import { ProgressBar, SettingsRow, Spinner, Switch } from "../../../components/controls";
import { DownloadIcon, XIcon } from "../../../components/icons";
import { useDiarizeModels } from "../hooks/useModelLists";
import { percent } from "./ModelsTab";
import { PersonIcon, PersonsIcon, ScissorsIcon } from "./icons";
import { Group, MenuPicker, SwitchRow } from "./parts";

function DiarizeRow({ model, progress, onGet }: { model: DiarizeModelInfo; progress?: number; onGet: () => void }) {
  return (
    <div className="inset-row model-row" data-model={model.key}>
      <div className="model-text">
        <div className="model-name">
          <b>{model.name}</b>
          <code className="model-size">{model.size}</code>
          <span className="chip neutral">{model.license}</span>
        </div>
        {progress !== undefined && (
          <div className="model-progress">
            <ProgressBar value={progress} />
          </div>
        )}
      </div>
      {model.downloaded ? (
        <span className="model-done">Downloaded</span>
      ) : progress !== undefined ? (
        <>
          <Spinner />
          <span className="model-pct">{percent(progress)}</span>
        </>
      ) : (
        <button type="button" className="btn small" aria-label={`Get ${model.name}`} onClick={onGet}>
          <DownloadIcon size={12} />
          Get
        </button>
      )}
    </div>
  );
}

function DiarizeDownloads() {
  const { models, downloading, answered, get } = useDiarizeModels();
  if (models.length === 0) return answered ? null : <div aria-busy="true" />;
  const list = (kind: DiarizeModelInfo["kind"]) =>
    models
      .filter((m) => m.kind === kind)
      .map((m) => <DiarizeRow key={m.key} model={m} progress={downloading[m.key]} onGet={() => void get(m.key)} />);
  return (
    <section className="set-group">
      <h3 className="set-group-h">Download models</h3>
      <p className="set-note">
        Diarization needs one segmentation + one embedding model downloaded. Select the matching ones above.
      </p>
      <div className="inset-list">{list("segmentation")}</div>
      <div className="inset-list set-gap">{list("embedding")}</div>
    </section>
  );
}

const localDate = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleDateString(locale());
};

function RememberedVoices() {
  const [voices, setVoices] = useState<VoiceProfile[] | null>(null);
  useEffect(() => {
    let current = true;
    listProfiles().then(
      (list) => current && setVoices(list),
      () => current && setVoices([]),
    );
    return () => {
      current = false;
    };
  }, []);
  const forget = async (id: string) => {
    try {
      await deleteProfile(id);
      setVoices((v) => (v ?? []).filter((p) => p.id !== id));
    } catch {
      // the voice stays listed
    }
  };
  return (
    <>
      <Group heading="Remembered voices" busy={voices === null}>
        <SwitchRow
          icon={<PersonIcon />}
          label="Recognize remembered voices"
          sub="Auto-label speakers you've renamed before (stored locally)"
          setting="voiceProfiles"
        />
        {(voices ?? []).map((v) => (
          <SettingsRow key={v.id} label={v.name} sub={`Remembered ${localDate(v.createdAt)}`}>
            <button
              type="button"
              className="btn ghost icon"
              title="Forget this voice"
              aria-label={`Forget ${v.name}`}
              onClick={() => void forget(v.id)}
            >
              <XIcon size={12} />
            </button>
          </SettingsRow>
        ))}
      </Group>
      {voices?.length === 0 && <p className="set-note">Rename a speaker after a session to remember their voice.</p>}
    </>
  );
}

export function SpeakersTab() {
  const segModel = useUiPreferences((s) => s.segModel);
  const embModel = useUiPreferences((s) => s.embModel);
  const maxSpeakers = useUiPreferences((s) => s.maxSpeakers);
  const diarizeDefault = useUiPreferences((s) => s.diarizeDefault);
  const setBool = useUiPreferences((s) => s.setBool);
  const setDiarize = useAppPreferences((s) => s.setDiarize);
  return (
    <>
      <Group heading="Diarization models">
        <SettingsRow icon={<ScissorsIcon />} label="Segmentation" sub="Neural segmentation (Pyannote / Reverb)">
          <MenuPicker menu="seg" value={segModel} label="Segmentation" />
        </SettingsRow>
        <SettingsRow
          icon={<PersonIcon />}
          label="Speaker embedding"
          sub="Neural speaker embeddings (WeSpeaker / CAM++)"
        >
          <MenuPicker menu="emb" value={embModel} label="Speaker embedding" />
        </SettingsRow>
      </Group>
      {isDesktopShell() && <DiarizeDownloads />}
      <Group heading="Behavior">
        <SettingsRow icon={<PersonsIcon />} label="Max speakers" sub="Cap the number of detected speakers">
          <MenuPicker menu="maxsp" value={maxSpeakers} label="Max speakers" />
        </SettingsRow>
        <SettingsRow icon={<PersonsIcon />} label="Diarize meetings by default">
          <Switch
            on={diarizeDefault}
            label="Diarize meetings by default"
            onToggle={() => {
              const on = !useUiPreferences.getState().diarizeDefault;
              setBool("diarizeDefault", on);
              setDiarize(on);
            }}
          />
        </SettingsRow>
      </Group>
      <RememberedVoices />
    </>
  );
}
