// The Transcript view's toolbar (view, summary forms, translation, copy and export) and the bar that starts a
// translation.
import { useRef, useState, type Dispatch, type SetStateAction } from "react";
import type { ExportFormat } from "../../../catalogs/options";
import { SUMMARY_FORMS } from "../../../catalogs/summaryForms";
import { clickPoint, PickerButton, Segmented } from "../../../components/controls";
import { ArrowRightIcon, CopyIcon, DownloadIcon, SparklesIcon, TranslateIcon } from "../../../components/icons";
import { useFocusScope } from "../../../components/hooks/useFocusScope";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useMenu } from "../../../stores/menu";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { sourceLabel } from "../api/transcript";
import type { Tab, TranscriptActions } from "../hooks/useTranscriptActions";

export function TranscriptToolbar({
  actions,
  setBarOpen,
}: {
  actions: TranscriptActions;
  setBarOpen: Dispatch<SetStateAction<boolean>>;
}) {
  const { record, tab, setTab, summarizing, summarise, translating, download } = actions;
  const target = useAppPreferences((s) => s.target);
  const exportFormat = useUiPreferences((s) => s.exportFormat) as ExportFormat;
  const openMenu = useMenu((s) => s.openMenu);
  const [formsOpen, setFormsOpen] = useState(false);
  const forms = useRef<HTMLDivElement>(null);
  useFocusScope(forms, { open: formsOpen, modal: false, onEscape: () => setFormsOpen(false) });
  return (
    <div className="tv-toolbar">
      <Segmented
        label="View"
        options={[
          { value: "transcript", label: "Transcript" },
          { value: "summary", label: "Summary" },
        ]}
        value={tab}
        onChange={(v) => setTab(v as Tab)}
      />
      <div className="tv-summarize">
        <button
          type="button"
          className="btn icon"
          title="Summarize…"
          aria-label="Summarize…"
          aria-expanded={formsOpen}
          disabled={!record || summarizing}
          onClick={() => setFormsOpen((o) => !o)}
        >
          <SparklesIcon size={15} />
        </button>
        {formsOpen && (
          <div ref={forms} className="pop tv-forms" role="menu" aria-label="Summarize as" tabIndex={-1}>
            <div className="pop-title">Summarize as</div>
            {SUMMARY_FORMS.map((f) => (
              <button
                key={f.id}
                type="button"
                role="menuitem"
                className="pop-item"
                onClick={() => {
                  setFormsOpen(false);
                  setTab("summary");
                  summarise(f.prompt, true);
                }}
              >
                <SparklesIcon size={13} />
                <span className="pop-label">{f.label}</span>
              </button>
            ))}
          </div>
        )}
      </div>
      {record && (
        <button
          type="button"
          className="btn"
          title={`Translate the transcript to ${target}`}
          disabled={translating !== null}
          onClick={() => setBarOpen((o) => !o)}
        >
          <TranslateIcon size={14} />
          {translating !== null ? `Translating… ${Math.round(translating * 100)}%` : "Translate"}
        </button>
      )}
      <div className="tb-spacer" />
      <button type="button" className="btn" onClick={(e) => openMenu("copy", clickPoint(e).x, clickPoint(e).y)}>
        <CopyIcon size={14} />
        Copy
      </button>
      <button type="button" className="btn" disabled={!record} onClick={download}>
        <DownloadIcon size={14} />
        Download transcript
      </button>
      <PickerButton value={exportFormat} title="Export format" onPick={(x, y) => openMenu("fmt", x, y)} />
    </div>
  );
}

export function TranslateBar({
  actions,
  setBarOpen,
}: {
  actions: TranscriptActions;
  setBarOpen: Dispatch<SetStateAction<boolean>>;
}) {
  const { record, translating, translateAll } = actions;
  const target = useAppPreferences((s) => s.target);
  const provider = useAppPreferences((s) => s.provider);
  const openMenu = useMenu((s) => s.openMenu);
  if (!record) return null;
  return (
    <div className="tv-translate-bar card">
      <PickerButton label="Provider" value={provider} onPick={(x, y) => openMenu("tprov", x, y)} />
      <span>
        From <b>{sourceLabel(record)}</b>
      </span>
      <ArrowRightIcon size={14} />
      <PickerButton label="To" value={target} onPick={(x, y) => openMenu("target", x, y)} />
      <button
        type="button"
        className="btn primary"
        disabled={translating !== null}
        onClick={() => {
          setBarOpen(false);
          void translateAll();
        }}
      >
        Translate
      </button>
    </div>
  );
}
