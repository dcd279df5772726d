// The bar over the File screen's results: the Transcript and Summary tabs, the summary forms, copy and download.
import type { ReactNode, RefObject } from "react";
import { saveTextFile } from "../../../backend";
import type { ExportFormat } from "../../../catalogs/options";
import { PickerButton, Segmented } from "../../../components/controls";
import { CopyIcon, DownloadIcon, SparklesIcon } from "../../../components/icons";
import { exportLines, mediaFileName, withoutExtension } from "../../../exports";
import { useMenu } from "../../../stores/menu";
import { useUiPreferences } from "../../../stores/uiPreferences";
import type { FileResultsProps } from "./FileResults";

const copyText = (text: string) => {
  try {
    void navigator.clipboard?.writeText(text).catch(() => {});
  } catch {
    // no clipboard: nothing to do
  }
};

export function FileResultsToolbar({
  p,
  hasModel,
  templates,
  menuOpen,
  setMenuOpen,
  menu,
}: {
  p: FileResultsProps;
  hasModel: boolean;
  templates: ReactNode;
  menuOpen: boolean;
  setMenuOpen: (change: (open: boolean) => boolean) => void;
  menu: RefObject<HTMLDivElement | null>;
}) {
  const format = useUiPreferences((s) => s.exportFormat) as ExportFormat;
  const openMenu = useMenu((s) => s.openMenu);
  return (
    <div className="file-results-bar">
      <Segmented
        label="Results"
        options={[
          { value: "transcript", label: "Transcript" },
          { value: "summary", label: "Summary" },
        ]}
        value={p.tab}
        onChange={(v) => p.onTab(v as "transcript" | "summary")}
      />
      <div className="tv-summarize">
        <button type="button" className="btn" aria-expanded={menuOpen} onClick={() => setMenuOpen((o) => !o)}>
          <SparklesIcon size={14} />
          Summarize…
        </button>
        {menuOpen && (
          <div ref={menu} className="pop tv-forms" role="menu" aria-label="Summary templates" tabIndex={-1}>
            {hasModel ? templates : <div className="pop-title">Download a summary model in Settings → AI.</div>}
          </div>
        )}
      </div>
      <div className="tb-spacer" />
      {p.tab === "transcript" ? (
        <>
          <button type="button" className="btn" onClick={() => copyText(exportLines(format, p.segments))}>
            <CopyIcon size={14} />
            Copy
          </button>
          <button
            type="button"
            className="btn"
            onClick={() =>
              void saveTextFile(
                mediaFileName(p.file.path || p.file.name, format),
                exportLines(format, p.segments),
              ).catch(() => {})
            }
          >
            <DownloadIcon size={14} />
            Download
          </button>
          <PickerButton value={format} title="Export format" onPick={(x, y) => openMenu("fmt", x, y)} />
        </>
      ) : (
        <>
          <button type="button" className="btn" disabled={!p.summary.text} onClick={() => copyText(p.summary.text)}>
            <CopyIcon size={14} />
            Copy
          </button>
          <button
            type="button"
            className="btn"
            disabled={!p.summary.text}
            onClick={() =>
              void saveTextFile(`${withoutExtension(p.file.name)}-summary.md`, p.summary.text).catch(() => {})
            }
          >
            <DownloadIcon size={14} />
            Download
          </button>
        </>
      )}
    </div>
  );
}
