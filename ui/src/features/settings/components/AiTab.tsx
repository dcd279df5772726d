// AI: the summary model to download and choose, and what happens when a file transcription finishes.
import { useState } from "react";
import { isDesktopShell } from "../../../backend";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { ConfirmDialog } from "../../../components/Dialog";
import { ProgressBar, SettingsRow } from "../../../components/controls";
import { FileIcon, PencilIcon, SparklesIcon, TrashIcon } from "../../../components/icons";
import { NOT, useSummaryModels } from "../hooks/useModelLists";
import { ModelAction, ModelsFolderButton, percent } from "./ModelsTab";
import { Group, MenuPicker, SwitchRow } from "./parts";

export const DELETE_SUMMARY_QUESTION = "Delete this summary model from disk? You can re-download it later.";

function SummaryModels() {
  const { rows, states, answered, get, remove } = useSummaryModels();
  const active = useAppPreferences((s) => s.summaryModel);
  const setSummaryModel = useAppPreferences((s) => s.setSummaryModel);
  const [asking, setAsking] = useState<string | null>(null);
  const desktop = isDesktopShell();
  return (
    <>
      <div className="set-head">
        <SparklesIcon />
        <h3 className="set-head-title">AI text enhancement</h3>
        <ModelsFolderButton />
      </div>
      <section className="set-group">
        <h3 className="set-group-h">Summary model</h3>
        <div className="inset-list" aria-busy={!answered}>
          {rows.map((m) => {
            const state = states[m.id] ?? NOT;
            const ready = state.state === "ready";
            const isActive = m.id === active;
            return (
              <div
                key={m.id}
                className={`inset-row click model-row${isActive ? " active" : ""}`}
                data-model={m.id}
                onClick={() => {
                  if (ready) setSummaryModel(m.id);
                }}
              >
                <span className="model-mark">
                  {isActive ? <span className="dot green big" /> : ready ? <span className="dot grey" /> : null}
                </span>
                <div className="model-text">
                  <div className="model-name">
                    {m.name}
                    <code className="model-size">~{m.size}</code>
                    {m.rec && <span className="chip accent">Recommended</span>}
                  </div>
                  <div className="model-sub">{m.note}</div>
                  {state.state === "downloading" && (
                    <div className="model-progress">
                      <ProgressBar value={state.progress} />
                      <span className="model-pct">{percent(state.progress)}</span>
                    </div>
                  )}
                </div>
                <ModelAction state={state} active={isActive} onGet={() => get(m.id)} name={m.name} />
                {desktop && ready && (
                  <button
                    type="button"
                    className="btn ghost icon danger"
                    title="Delete model from disk"
                    aria-label={`Delete ${m.name}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      setAsking(m.id);
                    }}
                  >
                    <TrashIcon size={13} />
                  </button>
                )}
              </div>
            );
          })}
        </div>
      </section>
      {asking !== null && (
        <ConfirmDialog
          message={DELETE_SUMMARY_QUESTION}
          onAnswer={(yes) => {
            const id = asking;
            setAsking(null);
            if (yes) void remove(id);
          }}
        />
      )}
    </>
  );
}

export function AiTab() {
  const summaryFormat = useUiPreferences((s) => s.summaryFormat);
  return (
    <>
      <SummaryModels />
      <Group heading="Behavior">
        <SwitchRow icon={<SparklesIcon />} label="Auto-summarize finished transcripts" setting="autoSummarize" />
        <SwitchRow
          icon={<PencilIcon />}
          label="Auto-generate titles"
          sub="Name recordings from their content"
          setting="autoGenerateTitles"
        />
        <SettingsRow icon={<FileIcon />} label="Default summary format">
          <MenuPicker menu="summary" value={summaryFormat} label="Default summary format" />
        </SettingsRow>
      </Group>
    </>
  );
}
