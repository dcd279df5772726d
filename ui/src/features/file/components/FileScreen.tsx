// Transcribes one audio or video file: choose it, set the options, follow the job, then open the saved result.
import { AUTO_DETECT } from "../../../i18n/languages";
import { useFileScreenActions } from "../hooks/useFileScreenActions";
import { DropZone } from "./DropZone";
import { FileCard, FileOptions } from "./FileCard";
import { FilePlayer } from "./FilePlayer";
import { FileResults } from "./FileResults";
import { FileStatus } from "./FileStatus";

export function FileScreen() {
  const actions = useFileScreenActions();
  const { desktop, app, file, mediaUrl, tab, setTab, summaryModels, player, summary, job, loop, browse, startSummary } =
    actions;
  if (!file) return <DropZone onBrowse={() => void browse()} />;

  const showOptions = !player.playing;
  const lines = desktop ? job.segments : [];
  return (
    <div className="ov-pad file-screen">
      <FileCard actions={actions} />

      {desktop && mediaUrl && <FilePlayer player={player} url={mediaUrl} />}
      {showOptions && <FileOptions actions={actions} />}

      <FileStatus actions={actions} />

      {lines.length > 0 && (
        <FileResults
          file={file}
          segments={lines}
          translations={loop.translations}
          translate={app.translate}
          originalHeading={app.language === AUTO_DETECT ? "Original" : app.language}
          targetHeading={app.target}
          diarize={app.diarize}
          speakerMap={job.speakerMap}
          tab={tab}
          onTab={setTab}
          summary={summary}
          summaryModels={summaryModels}
          onSummarize={startSummary}
          player={player}
        />
      )}
    </div>
  );
}
