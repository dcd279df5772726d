// The file transcription job the File screen follows: its start, its events, cancelling it, and the results.
import { useRef, useState } from "react";
import {
  cancelFileJob,
  messageOf,
  transcribeFile,
  type FileJobOptions,
  type FinalSegment,
  type ProgressStage,
} from "../../../backend";
import { now } from "../../../runtime";
import { useEvent } from "../../../components/hooks/useEvent";

export interface JobEnd {
  transcriptId?: string;
  seconds: number;
}

interface JobResults {
  segments: FinalSegment[];
  speakerMap: Record<string, number>;
  speakerNames: Record<number, string>;
}
const NO_RESULTS: JobResults = { segments: [], speakerMap: {}, speakerNames: {} };

export function useFileJob(onDone: (end: JobEnd) => void) {
  const job = useRef<string | null>(null);
  const startedAt = useRef(0);
  const [transcribing, setTranscribing] = useState(false);
  const [stage, setStage] = useState<ProgressStage | null>(null);
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  // The newest results, kept in step by the handlers themselves: the job's end may arrive before its last
  // events have been rendered, and the finishing step reads them after several awaits.
  const latest = useRef<JobResults>(NO_RESULTS);
  const [results, setResults] = useState<JobResults>(NO_RESULTS);
  const update = (change: Partial<JobResults>) => {
    latest.current = { ...latest.current, ...change };
    setResults(latest.current);
  };
  const { segments, speakerMap, speakerNames } = results;

  const mine = (jobId: string) => job.current !== null && jobId === job.current;

  useEvent("transcript:final", (p) => mine(p.jobId) && update({ segments: [...latest.current.segments, p.segment] }));
  // Progress only grows within a stage; the next stage (recognition after a model download) counts from its own
  // start. The stage is kept in step here, as events of one turn arrive before the screen renders.
  const stageNow = useRef<ProgressStage | null>(null);
  useEvent("transcribe:progress", (p) => {
    if (!mine(p.jobId)) return;
    const value = Number.isFinite(p.progress) ? p.progress : 0;
    const stage = p.stage || stageNow.current;
    const sameStage = stage === stageNow.current;
    stageNow.current = stage;
    setProgress((old) => (sameStage ? Math.max(old, value) : value));
    setStage(stage);
  });
  useEvent("transcribe:speakers", (p) => {
    if (!mine(p.jobId)) return;
    update({ speakerMap: Object.fromEntries(p.speakers.map((s) => [s.id, s.speaker])), speakerNames: p.names ?? {} });
  });
  useEvent("transcribe:error", (p) => {
    if (!mine(p.jobId)) return;
    setTranscribing(false);
    setError(p.message);
  });
  useEvent("transcribe:done", (p) => {
    if (!mine(p.jobId)) return;
    setTranscribing(false);
    setProgress(1);
    onDone({ transcriptId: p.transcriptId, seconds: (now() - startedAt.current) / 1000 });
  });

  const clearResults = () => {
    update(NO_RESULTS);
    setError(null);
    stageNow.current = null;
    setStage(null);
    setProgress(0);
  };

  const start = async (options: FileJobOptions) => {
    clearResults();
    setTranscribing(true);
    job.current = null;
    startedAt.current = now();
    try {
      job.current = await transcribeFile(options);
    } catch (failure) {
      setTranscribing(false);
      setError(messageOf(failure));
    }
  };

  /** Stops following the job and cancels it: it ends without reaching History. */
  const cancel = () => {
    const id = job.current;
    if (id) cancelFileJob(id).catch(() => {});
    job.current = null;
    setTranscribing(false);
  };

  const forget = () => {
    job.current = null;
    setTranscribing(false);
    clearResults();
  };

  return {
    transcribing,
    stage,
    progress,
    error,
    setError,
    segments,
    speakerMap,
    speakerNames,
    latest,
    start,
    cancel,
    forget,
    clearResults,
  };
}
