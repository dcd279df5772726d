// Language-model work: the summary models, summaries streamed as events, and flows built on them.
import { DEFAULT_SUMMARY_PROMPT } from "../catalogs/summaryForms";
import { log, now } from "../runtime";
import { call } from "./core";
import { onEvent } from "./events";
import { getTranscript, updateRecord, type TranscriptRecord } from "./history";
import type { SummarizeReq } from "./generated/commands";

export { DEFAULT_SUMMARY_PROMPT };
export const DEFAULT_CLEANUP_PROMPT =
  "Clean up this dictated text: fix grammar and punctuation, remove filler words (um, uh, like, you know) and " +
  "false starts. Keep the original language, meaning and all factual content. Output ONLY the cleaned text — " +
  "no preamble, no quotes, no notes.";
/** How long dictation clean-up waits for the model. */
export const CLEANUP_TIMEOUT_MS = 60_000;

export interface SummaryModelInfo {
  id: string;
  name: string;
  sizeLabel: string;
  note: string;
  rec: boolean;
  downloaded: boolean;
  isTranslation: boolean;
}

export type { SummarizeReq };

export const listSummaryModels = () => call("list_summary_models") as Promise<SummaryModelInfo[]>;
/** Progress as `llm:progress`, then `llm:done` or `llm:error`. */
export const downloadSummaryModel = (id: string) => call("download_summary_model", { id });
export const deleteSummaryModel = (id: string) => call("delete_summary_model", { id });
/** Starts a summary job and answers its id; the text arrives as `summary:token`, `summary:done`, `summary:error`. */
export const summarize = (req: SummarizeReq) => call("summarize", { req });
export const runLlmInference = (modelPath: string, prompt: string, maxTokens: number, nGpuLayers?: number) =>
  call("run_llm_inference", { modelPath, prompt, maxTokens, nGpuLayers });

let lastStamp = 0;
/** "sum-ui-" and the time in milliseconds, never the same twice in one page. */
function summaryJobId(): string {
  lastStamp = Math.max(now(), lastStamp + 1);
  return `sum-ui-${lastStamp}`;
}

/**
 * Runs a summary to its end and resolves with its text, trimmed. The job id is ours and the listeners are in
 * place before the request goes out, so events that overtake the command's reply are not lost.
 */
export async function runSummaryToCompletion(text: string, prompt: string, modelId: string): Promise<string> {
  const jobId = summaryJobId();
  let acc = "";
  let settle!: { resolve: (t: string) => void; reject: (e: unknown) => void };
  const finished = new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
  finished.catch(() => {}); // an error event may come before anyone awaits it
  const unsubscribe = await Promise.all([
    onEvent("summary:token", (p) => {
      if (p.jobId === jobId) acc += p.text;
    }),
    onEvent("summary:done", (p) => {
      if (p.jobId === jobId) settle.resolve((p.text ?? acc).trim());
    }),
    onEvent("summary:error", (p) => {
      if (p.jobId === jobId) settle.reject(p.message);
    }),
  ]);
  try {
    await summarize({ text, prompt, modelId, jobId });
    return await finished;
  } finally {
    for (const off of unsubscribe) off();
  }
}

/**
 * Summarises a saved transcript and stores the summary in it; answers the record as stored then. Only the summary
 * fields are written, so what changed in the record while the model ran is kept.
 */
export async function summarizeTranscript(id: string, modelId: string, prompt: string): Promise<TranscriptRecord> {
  const record = await getTranscript(id);
  const text = record.segments.map((s) => s.text).join(" ");
  const summary = await runSummaryToCompletion(text, prompt.trim() ? prompt : DEFAULT_SUMMARY_PROMPT, modelId);
  return updateRecord(id, (stored) => ({ ...stored, summarized: true, summary }));
}

/** Cleans dictated text with the language model; on failure, time-out or an empty answer the text unchanged. */
export async function cleanDictationText(text: string, modelId: string, prompt: string): Promise<string> {
  const instruction = prompt.trim() || DEFAULT_CLEANUP_PROMPT;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error("cleanup timed out")), CLEANUP_TIMEOUT_MS);
  });
  try {
    const cleaned = (await Promise.race([runSummaryToCompletion(text, instruction, modelId), timeout])).trim();
    return cleaned || text;
  } catch (error) {
    log.warn("dictation cleanup failed — typing raw text:", error);
    return text;
  } finally {
    clearTimeout(timer);
  }
}
