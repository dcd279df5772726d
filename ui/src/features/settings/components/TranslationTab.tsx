// Translation: the default provider and languages, the offline model, and translating new transcriptions.
import { isDesktopShell } from "../../../backend";
import { useAppPreferences } from "../../../stores/appPreferences";
import { ProgressBar, SettingsRow, Spinner, Switch } from "../../../components/controls";
import { ArrowRightIcon, DownloadIcon, InfoIcon, TranslateIcon } from "../../../components/icons";
import { useTranslationModel } from "../hooks/useModelLists";
import { percent } from "./ModelsTab";
import { GlobeIcon } from "./icons";
import { Group, MenuPicker } from "./parts";

export const LOCAL_PROVIDER = "Hunyuan-MT (local)";

function OfflineModel() {
  const { downloaded, downloading, progress, answered, get } = useTranslationModel();
  return (
    <Group heading="Offline translation model">
      <div className="inset-row settings-row" aria-busy={!answered}>
        <span className="settings-row-icon">
          <TranslateIcon />
        </span>
        <div className="settings-row-text">
          <div className="settings-row-label">
            Hunyuan-MT 1.5 1.8B <code className="model-size dim">1.13 GB</code>
          </div>
          <div className="settings-row-sub">33 languages · required for the “Hunyuan-MT (local)” provider</div>
          {downloading && (
            <div className="model-progress narrow">
              <ProgressBar value={progress} />
            </div>
          )}
        </div>
        <div className="settings-row-trail">
          {downloaded ? (
            <span className="model-done">Downloaded</span>
          ) : downloading ? (
            <>
              <Spinner />
              <span className="model-pct">{percent(progress)}</span>
            </>
          ) : (
            <button type="button" className="btn small" aria-label="Get Hunyuan-MT 1.5 1.8B" onClick={get}>
              <DownloadIcon size={12} />
              Get
            </button>
          )}
        </div>
      </div>
    </Group>
  );
}

export function TranslationTab() {
  const provider = useAppPreferences((s) => s.provider);
  const language = useAppPreferences((s) => s.language);
  const target = useAppPreferences((s) => s.target);
  const translate = useAppPreferences((s) => s.translate);
  const setTranslate = useAppPreferences((s) => s.setTranslate);
  return (
    <>
      <Group heading="Default translation">
        <SettingsRow icon={<TranslateIcon />} label="Provider" sub="Used for new transcriptions">
          <MenuPicker menu="tprov" value={provider} label="Provider" />
        </SettingsRow>
        <SettingsRow icon={<GlobeIcon />} label="Source language">
          <MenuPicker menu="lang" value={language} label="Source language" />
        </SettingsRow>
        <SettingsRow icon={<ArrowRightIcon />} label="Target language">
          <MenuPicker menu="target" value={target} label="Target language" />
        </SettingsRow>
      </Group>
      <p className="set-note with-icon">
        <InfoIcon size={13} />
        {provider === LOCAL_PROVIDER
          ? "Hunyuan-MT runs on your device — nothing is sent to any server."
          : "Google / MyMemory are online — the text being translated is sent to that provider. Switch to Hunyuan-MT (local) for fully-offline translation."}
      </p>
      {isDesktopShell() && <OfflineModel />}
      <Group>
        <SettingsRow
          icon={<TranslateIcon />}
          label="Translate by default"
          sub="Show translation column on new transcriptions"
        >
          <Switch on={translate} label="Translate by default" onToggle={() => setTranslate(!translate)} />
        </SettingsRow>
      </Group>
    </>
  );
}
