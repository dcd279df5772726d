// The session summary: started by hand or after a save, its events taken into the window's session, stored in the
// saved record and the summary file, and after an automatic one the session's action items and decisions.
import {
  isDesktopShell,
  messageOf,
  runSummaryToCompletion,
  summarize,
  updateRecord,
  writeSessionSummaryFile,
} from "../../../backend";
import { log, now, randomBase36 } from "../../../runtime";
import { chooseSummaryModel, saysNone, type SessionSummaryJob } from "./session";
import { listenAll, live, on, prefs, session, type Off } from "./flowSupport";
import { detachSessionListeners, endInto } from "./sessionListeners";

export const EXTRACTION_PASSES = [
  {
    title: "Action Items",
    prompt:
      "From this transcript, extract every concrete action item (tasks someone must do). Output ONLY a markdown " +
      'checklist, one "- [ ] task" per line, naming the owner when mentioned. If there are no action items, ' +
      "output exactly: NONE",
  },
  {
    title: "Decisions",
    prompt:
      "From this transcript, extract every decision that was made (conclusions, agreements, choices). Output " +
      'ONLY a markdown list, one "- decision" per line. If no decisions were made, output exactly: NONE',
  },
] as const;

let summaryListening: Promise<Off> | null = null;

/** The window's summary listeners, registered once; they work whether the screen is shown or not. */
export function ensureSummaryListeners(): Promise<void> {
  summaryListening ??= listenAll([
    on("summary:token", (p) => {
      const job = session.getState().summaryJob;
      if (!job || job.jobId !== p.jobId || job.done) return;
      const text = job.text + p.text;
      session.setState({ summaryJob: { ...job, text }, summaryText: text });
    }),
    on("summary:done", (p) => {
      const job = session.getState().summaryJob;
      if (!job || job.jobId !== p.jobId) return;
      const text = (p.text ?? job.text).trim();
      const finished: SessionSummaryJob = { ...job, text, done: true };
      session.setState({ summaryJob: finished, summaryText: text, summaryRunning: false });
      void persistSessionSummary(text, job.recordId);
      if (job.auto && job.srcText && job.modelId) void extractActionItems(finished);
    }),
    on("summary:error", (p) => {
      const job = session.getState().summaryJob;
      if (!job || job.jobId !== p.jobId) return;
      session.setState({
        summaryJob: { ...job, done: true, error: p.message },
        summaryRunning: false,
        summaryError: p.message,
      });
    }),
  ]);
  return summaryListening.then(() => {});
}

/** Ends every listener of the capture flows, the session's and the summary's (tests start each window afresh). */
export function resetCaptureListeners(): void {
  detachSessionListeners();
  endInto(null);
  const off = summaryListening;
  summaryListening = null;
  void off?.then((f) => f());
}

const summaryJobId = () => `sum-ui-${now()}-${randomBase36(6)}`;

/** Starts the session summary with a prompt; an automatic one leaves the tab alone and needs a model silently. */
export async function startSessionSummary(prompt: string, auto: boolean): Promise<void> {
  if (!isDesktopShell() || live().lines.length === 0) return;
  const modelId = chooseSummaryModel(session.getState().summaryModels, prefs().summaryModel);
  if (!modelId) {
    if (!auto) session.setState({ menuOpen: false, tab: "summary" });
    return;
  }
  session.setState({
    menuOpen: false,
    ...(auto ? {} : { tab: "summary" as const }),
    summaryText: "",
    summaryError: null,
    summaryRunning: true,
  });
  const job: SessionSummaryJob = {
    jobId: summaryJobId(),
    recordId: live().savedTranscriptId,
    text: "",
    done: false,
    error: null,
    auto,
    srcText: live()
      .lines.map((l) => l.o)
      .join(" "),
    modelId,
  };
  session.setState({ summaryJob: job });
  // The job's events may overtake the command's answer: listen first.
  await ensureSummaryListeners();
  try {
    await summarize({ jobId: job.jobId, text: job.srcText, prompt, modelId });
  } catch (error) {
    const current = session.getState().summaryJob;
    if (current?.jobId !== job.jobId) return;
    const message = messageOf(error);
    session.setState({
      summaryJob: { ...current, done: true, error: message },
      summaryRunning: false,
      summaryError: message,
    });
  }
}

// Saves run one after another, so the summary file ends with the newest text.
let persisting: Promise<void> = Promise.resolve();

/** Stores a summary text in the saved record and the session's summary file. */
export function persistSessionSummary(text: string, recordId?: string | null): Promise<void> {
  const id = recordId ?? live().savedTranscriptId;
  const trimmed = text.trim();
  if (!id || !trimmed) return persisting;
  const base = session.getState().fileBase;
  persisting = persisting.then(async () => {
    try {
      await updateRecord(id, (stored) => ({ ...stored, summary: trimmed, summarized: true }));
    } catch (error) {
      log.warn("could not persist session summary:", error);
    }
    if (base) await writeSessionSummaryFile(base, trimmed);
  });
  return persisting;
}

/** The two passes after an automatic summary: the session's action items, then its decisions. */
export async function extractActionItems(job: SessionSummaryJob): Promise<void> {
  for (const pass of EXTRACTION_PASSES) {
    try {
      const answer = (await runSummaryToCompletion(job.srcText, pass.prompt, job.modelId)).trim();
      if (!answer || saysNone(answer)) continue;
      const current = session.getState().summaryJob;
      if (current?.jobId !== job.jobId) return;
      const text = `${current.text}\n\n## ${pass.title}\n${answer}`.trim();
      session.setState({ summaryJob: { ...current, text }, summaryText: text });
      await persistSessionSummary(text, job.recordId);
    } catch (error) {
      log.warn(`auto ${pass.title} extraction failed:`, error);
    }
  }
}
