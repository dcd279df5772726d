// The File screen's job while it runs, its failure, and the note that it finished.
import { Spinner } from "../../../components/controls";
import { CheckCircleIcon, InfoIcon } from "../../../components/icons";
import { stageText } from "../api/fileScreen";
import type { FileScreenActions } from "../hooks/useFileScreenActions";

export function FileStatus({ actions }: { actions: FileScreenActions }) {
  const { job, toast } = actions;
  return (
    <>
      {job.transcribing && (
        <div className="card job-card" role="status">
          <Spinner />
          <span>{stageText(job.stage, job.progress)}</span>
          <button type="button" className="btn danger" onClick={job.cancel}>
            Cancel
          </button>
        </div>
      )}

      {job.error !== null && (
        <div className="card error-card" role="alert">
          <InfoIcon size={16} />
          <span>
            {job.error}
            {job.error.includes("not downloaded") && (
              <>
                {" — open "}
                <b>Settings → Models</b>
                {" to download it first."}
              </>
            )}
          </span>
        </div>
      )}

      {toast !== null && (
        <div className="done-toast" role="status">
          <CheckCircleIcon size={16} style={{ color: "#34c759" }} />
          {`Transcribed successfully in ${toast.seconds} seconds.`}
        </div>
      )}
    </>
  );
}
