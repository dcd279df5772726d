// The file job's speaker step: labels the job's segments by speaker and announces them as
// `transcribe:speakers`. The steps themselves belong to speaker detection; this is where the job reaches them.
import type { FinalSegment } from "./events";

export interface SpeakerStepOptions {
  path: string;
  segModel?: string;
  embModel?: string;
  maxSpeakers?: string;
  device?: string;
}

type SpeakerStep = (jobId: string, options: SpeakerStepOptions, segments: readonly FinalSegment[]) => Promise<void>;

let step: SpeakerStep | null = null;

/** Installs the speaker step (speaker detection registers itself when it loads). */
export function setSpeakerStep(s: SpeakerStep | null): void {
  step = s;
}

export function runSpeakerStep(jobId: string, options: SpeakerStepOptions, segments: readonly FinalSegment[]) {
  if (!step) return Promise.reject(new Error("speaker detection is not available"));
  return step(jobId, options, segments);
}
