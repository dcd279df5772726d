// Models: the speech models to download and choose from, with the advice for this computer on top.
import { useEffect, useState } from "react";
import { isDesktopShell, openModelsFolder } from "../../../backend";
import { findSpeechModel, SPEECH_MODEL_GROUPS, toModelRecord, type CatalogModel } from "../../../catalogs/speechModels";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { ProgressBar, Spinner } from "../../../components/controls";
import { CheckIcon, DownloadIcon, XIcon } from "../../../components/icons";
import {
  advise,
  advisorDismissed,
  dismissAdvisor,
  hardwareLine,
  type Advice,
  type HardwareProbe,
} from "../api/advisor";
import { loadHardwareProbe } from "../api/probe";
import { useSpeechModels, NOT, type ModelState } from "../hooks/useModelLists";
import { BoltIcon, FolderIcon, ProcessorIcon } from "./icons";

export function ModelsFolderButton() {
  return (
    <button
      type="button"
      className="btn small"
      title="Open Orlavinth models folder"
      onClick={() => {
        if (isDesktopShell()) openModelsFolder().catch((error: unknown) => log.warn("models folder:", error));
      }}
    >
      <FolderIcon size={12} />
      Models Folder
    </button>
  );
}

export const percent = (progress: number) => `${Math.round(progress * 100)}%`;

function useHardwareProbe(): HardwareProbe | null {
  const detectedGpu = useUiPreferences((s) => s.detectedGpu);
  const [probe, setProbe] = useState<HardwareProbe | null>(null);
  useEffect(() => {
    let current = true;
    void loadHardwareProbe(detectedGpu).then((p) => current && setProbe(p));
    return () => {
      current = false;
    };
  }, [detectedGpu]);
  return probe;
}

function AdvisorCard({
  probe,
  advice,
  state,
  onDownload,
}: {
  probe: HardwareProbe;
  advice: Advice;
  state: ModelState;
  onDownload: () => void;
}) {
  const activeId = useAppPreferences((s) => s.model.id);
  const setModel = useAppPreferences((s) => s.setModel);
  const [dismissed, setDismissed] = useState(advisorDismissed);
  const model = findSpeechModel(advice.id);
  if (dismissed || !model) return null;
  return (
    <div className="card advisor" role="region" aria-label="Recommendation">
      <span className="advisor-icon">
        <BoltIcon />
      </span>
      <div className="advisor-text">
        <div className="advisor-title">Recommended for your PC: {advice.name}</div>
        <div className="advisor-reason">{advice.reason}</div>
        <div className="advisor-hw">{hardwareLine(probe)}</div>
      </div>
      {activeId !== advice.id &&
        (state.state === "ready" ? (
          <button type="button" className="btn primary small" onClick={() => setModel(toModelRecord(model))}>
            Use
          </button>
        ) : (
          <button
            type="button"
            className="btn primary small"
            disabled={state.state === "downloading"}
            onClick={onDownload}
          >
            Download
          </button>
        ))}
      <button
        type="button"
        className="btn ghost icon"
        title="Dismiss"
        onClick={() => {
          dismissAdvisor();
          setDismissed(true);
        }}
      >
        <XIcon size={12} />
      </button>
    </div>
  );
}

function ModelRow({
  model,
  state,
  active,
  forYou,
  onGet,
}: {
  model: CatalogModel;
  state: ModelState;
  active: boolean;
  forYou: boolean;
  onGet: () => void;
}) {
  const setModel = useAppPreferences((s) => s.setModel);
  const ready = state.state === "ready";
  return (
    <div
      className={`inset-row click model-row${active ? " active" : ""}`}
      data-model={model.id}
      onClick={() => {
        if (ready) setModel(toModelRecord(model));
      }}
    >
      <span className="model-mark">
        {active ? <CheckIcon size={14} className="accent-text" /> : ready ? <span className="dot green" /> : null}
      </span>
      <div className="model-text">
        <div className="model-name">
          {model.name}
          {model.rec && <span className="chip accent">Recommended</span>}
          {forYou && <span className="chip green">For your PC</span>}
        </div>
        <div className="model-sub">
          {model.size} · {model.lang}
        </div>
        {state.state === "downloading" && (
          <div className="model-progress">
            <ProgressBar value={state.progress} />
            <span className="model-pct">{percent(state.progress)}</span>
          </div>
        )}
      </div>
      <ModelAction state={state} active={active} onGet={onGet} name={model.name} />
    </div>
  );
}

export function ModelAction({
  state,
  active,
  onGet,
  name,
}: {
  state: ModelState;
  active: boolean;
  onGet: () => void;
  name: string;
}) {
  if (state.state === "downloading") return <Spinner />;
  if (state.state === "not") {
    return (
      <button
        type="button"
        className="btn small"
        aria-label={`Get ${name}`}
        onClick={(e) => {
          e.stopPropagation();
          onGet();
        }}
      >
        <DownloadIcon size={12} />
        Get
      </button>
    );
  }
  return active ? <span className="model-active">Active</span> : <span className="model-select">Select</span>;
}

export function ModelsTab() {
  const { states, listed, answered, get } = useSpeechModels();
  const activeId = useAppPreferences((s) => s.model.id);
  const probe = useHardwareProbe();
  const advice = probe ? advise(probe) : null;
  const groups = SPEECH_MODEL_GROUPS.map((g) => ({
    ...g,
    models: listed ? g.models.filter((m) => listed.has(m.id)) : g.models,
  })).filter((g) => g.models.length > 0);
  return (
    <>
      <div className="set-head">
        <ProcessorIcon />
        <h3 className="set-head-title">Transcription models</h3>
        <ModelsFolderButton />
      </div>
      {probe && advice && (
        <AdvisorCard probe={probe} advice={advice} state={states[advice.id] ?? NOT} onDownload={() => get(advice.id)} />
      )}
      <div aria-busy={!answered}>
        {groups.map((g) => (
          <section key={g.name} className="set-group">
            <h3 className="set-group-h model-group-h">
              <b>{g.name}</b> <span className="model-group-note">{g.note}</span>
            </h3>
            <div className="inset-list">
              {g.models.map((m) => (
                <ModelRow
                  key={m.id}
                  model={m}
                  state={states[m.id] ?? NOT}
                  active={m.id === activeId}
                  forYou={advice?.id === m.id}
                  onGet={() => get(m.id)}
                />
              ))}
            </div>
          </section>
        ))}
      </div>
    </>
  );
}
