// Rewrite: the hot key reads the selection and listens for an instruction; the next press has the language model
// rewrite the selection and types the answer over it.
import { getSelectedText, runSummaryToCompletion, typeText, type FrontEvents } from "../../../backend";
import { log } from "../../../runtime";
import {
  emitQuietly,
  handsFreeCapture,
  handsFreeModel,
  lastLinesIn,
  type HandsFreeShared,
} from "../../../handsFree/handsFree";

export const REWRITE_TIMEOUT_MS = 60_000;

export const REWRITE_MESSAGES = {
  noSelection: "Select some text first",
  noMicrophone: "Could not start the microphone",
  noInstruction: "Say an instruction first",
  noModel: "Download a summary model in Settings → AI",
  emptyAnswer: "Rewrite produced no text",
  failed: "Rewrite failed — selection left unchanged",
} as const;

export function rewritePrompt(instruction: string): string {
  return (
    `Rewrite the following text according to this instruction: "${instruction}". ` +
    "Preserve the original language unless the instruction says otherwise. " +
    "Output ONLY the rewritten text — no preamble, no quotes."
  );
}

interface Rewrite {
  selection: string;
  pieces: string[];
  jobId: string | null;
  off: () => void;
}

type RewriteState = FrontEvents["rewrite:state"]["state"];
const state = (s: Exclude<RewriteState, "error">) => emitQuietly("rewrite:state", { state: s });
const error = (message: string) => emitQuietly("rewrite:state", { state: "error", message });

async function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error(message)), ms)));
  try {
    return await Promise.race([work, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

export function createRewriteFlow(shared: HandsFreeShared) {
  let on = false;
  let current: Rewrite | null = null;

  /** Ends the attempt before listening; the flow is off again. */
  const giveUp = (message: string) => {
    current = null;
    shared.mode = null;
    error(message);
  };

  async function start(): Promise<void> {
    let selection = "";
    try {
      selection = (await getSelectedText()).trim();
    } catch {
      // unreadable counts as nothing selected
    }
    if (!selection) return giveUp(REWRITE_MESSAGES.noSelection);

    const r: Rewrite = { selection, pieces: [], jobId: null, off: () => {} };
    current = r;
    const adapter = shared.adapter();
    // As spoken: the instruction is not filtered the way dictated phrases are.
    r.off = adapter.listen("transcript:final", (p) => {
      if (current !== r || (r.jobId !== null && p.jobId !== r.jobId)) return;
      const piece = p.segment.text.trim();
      if (piece) r.pieces.push(piece);
    });
    state("listening");
    try {
      r.jobId = (await adapter.startCapture(handsFreeCapture())).jobId;
    } catch (e) {
      log.warn("rewrite: the microphone did not start:", e);
      r.off();
      giveUp(REWRITE_MESSAGES.noMicrophone);
    }
  }

  async function finish(r: Rewrite): Promise<void> {
    state("working");
    const adapter = shared.adapter();
    try {
      await adapter.stopCapture("dictation");
    } catch {
      // nothing to stop any more; the instruction heard so far still counts
    }
    await lastLinesIn(adapter);
    r.off();
    current = null;
    const instruction = r.pieces.join(" ").trim();
    if (!instruction) return error(REWRITE_MESSAGES.noInstruction);

    let model: string | null = null;
    try {
      model = await handsFreeModel();
    } catch {
      // no list, no model
    }
    if (!model) return error(REWRITE_MESSAGES.noModel);

    let answer: string;
    try {
      const work = runSummaryToCompletion(r.selection, rewritePrompt(instruction), model);
      answer = (await withTimeout(work, REWRITE_TIMEOUT_MS, "rewrite timed out")).trim();
    } catch (e) {
      log.warn("rewrite failed:", e);
      return error(REWRITE_MESSAGES.failed);
    }
    if (!answer) return error(REWRITE_MESSAGES.emptyAnswer);
    try {
      await typeText(answer);
    } catch (e) {
      log.warn("rewrite: typing the answer failed:", e);
    }
    state("idle");
  }

  return {
    get on() {
      return on;
    },
    async toggle(): Promise<void> {
      if (shared.busy || (!on && shared.mode === "dictation")) return;
      shared.busy = true;
      try {
        if (!on) {
          on = true;
          shared.mode = "rewrite";
          await start();
          if (shared.mode !== "rewrite") on = false;
        } else {
          on = false;
          try {
            if (current) await finish(current);
          } finally {
            shared.mode = null;
          }
        }
      } finally {
        shared.busy = false;
      }
    },
  };
}
