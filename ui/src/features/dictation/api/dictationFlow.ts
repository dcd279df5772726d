// Dictation: the hot key starts listening, the next press stops, and the recognised text is typed into the
// program in front.
import {
  cleanDictationText,
  deleteChars,
  emitEvent,
  getForegroundApp,
  keepUnsavedTranscript,
  saveTranscript,
  typeText,
  type FrontEvents,
} from "../../../backend";
import { log, now } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import {
  emitQuietly,
  handsFreeCapture,
  handsFreeModel,
  lastLinesIn,
  type HandsFreeShared,
} from "../../../handsFree/handsFree";
import { applySpokenCommands, halves, isDeleteCommand, isDropped, normalise, typedLength } from "./phrases";
import { dictationRecord, promptForApp } from "./record";

interface Dictation {
  /** Phrases waiting to be typed at the end, when phrases are not typed as they come. */
  collected: string[];
  /** Every accepted phrase, for the history record. */
  history: string[];
  typedAnything: boolean;
  lastChunk: string | null;
  lastAccepted: string | null;
  /** Typing and deleting calls, each run after the previous one ends. */
  queue: Promise<void>;
  jobId: string | null;
  off: () => void;
}

const state = (s: FrontEvents["dictation:state"]["state"]) => emitQuietly("dictation:state", { state: s });

export function createDictationFlow(shared: HandsFreeShared) {
  let on = false;
  let current: Dictation | null = null;

  const enqueue = (d: Dictation, call: () => Promise<unknown>) => {
    d.queue = d.queue.then(call).then(
      () => {},
      (error: unknown) => log.warn("dictation: a keyboard call failed:", error),
    );
  };

  function onPhrase(d: Dictation, text: string): void {
    const trimmed = text.trim();
    const normalised = normalise(trimmed);
    if (isDropped(normalised, d.lastAccepted)) return;
    d.lastAccepted = normalised;
    let phrase = halves(trimmed);
    const ui = useUiPreferences.getState();
    if (ui.dictationCommands) {
      if (isDeleteCommand(phrase)) {
        d.lastAccepted = null;
        if (ui.dictationStream) {
          const chunk = d.lastChunk;
          d.lastChunk = null;
          if (chunk !== null) enqueue(d, () => deleteChars(typedLength(chunk)));
        } else {
          d.collected.pop();
        }
        d.history.pop();
        return;
      }
      phrase = applySpokenCommands(phrase);
      if (!phrase) return;
    }
    if (ui.dictationStream) {
      const chunk = d.typedAnything ? ` ${phrase}` : phrase;
      d.typedAnything = true;
      d.lastChunk = chunk;
      enqueue(d, () => typeText(chunk));
    } else {
      d.collected.push(phrase);
    }
    d.history.push(phrase);
  }

  async function start(): Promise<void> {
    const d: Dictation = {
      collected: [],
      history: [],
      typedAnything: false,
      lastChunk: null,
      lastAccepted: null,
      queue: Promise.resolve(),
      jobId: null,
      off: () => {},
    };
    current = d;
    const adapter = shared.adapter();
    d.off = adapter.listen("transcript:final", (p) => {
      // Once the capture is known, lines of any other capture are not ours.
      if (current === d && (d.jobId === null || p.jobId === d.jobId)) onPhrase(d, p.segment.text);
    });
    state("listening");
    try {
      d.jobId = (await adapter.startCapture(handsFreeCapture())).jobId;
    } catch (error) {
      log.warn("dictation: the microphone did not start:", error);
      d.off();
      current = null;
      on = false;
      shared.mode = null;
      state("idle");
    }
  }

  async function cleanUp(text: string, program: string): Promise<string> {
    try {
      const model = await handsFreeModel();
      if (!model) return text;
      const prompt = promptForApp(program, useUiPreferences.getState().appPrompts) ?? "";
      return await cleanDictationText(text, model, prompt);
    } catch {
      return text;
    }
  }

  async function stop(d: Dictation): Promise<void> {
    state("transcribing");
    const adapter = shared.adapter();
    const keep = useUiPreferences.getState().saveDictationHistory;
    // The kept audio is only needed for the record: the text is typed while it is being moved.
    const audio = (
      keep ? adapter.stopCapture("dictation", { keepAudio: "dictation" }) : adapter.stopCapture("dictation")
    )
      .then((stopped) => stopped?.wavPath ?? null)
      .catch(() => null); // no audio; the phrases so far still count
    await lastLinesIn(adapter);
    d.off();
    current = null;

    const ui = useUiPreferences.getState();
    const text = d.collected.join(" ").trim();
    d.collected = [];
    if (text) {
      // Read now: the program in front once the capture has stopped decides the prompt.
      const typed = ui.dictationClean ? await cleanUp(text, await getForegroundApp()) : text;
      enqueue(d, () => typeText(typed));
    }
    await d.queue;

    const mediaPath = await audio;
    if (ui.saveDictationHistory && d.history.length > 0) {
      const app = useAppPreferences.getState();
      const record = dictationRecord({
        at: now(),
        phrases: d.history,
        language: app.language,
        asrModel: app.model.id,
        mediaPath,
      });
      try {
        await saveTranscript(record);
      } catch (error) {
        log.warn("could not save dictation to History:", error);
        const { message } = await keepUnsavedTranscript(record, error);
        void emitEvent("system:warning", { message }).catch(() => {});
      }
    }
    state("idle");
  }

  return {
    get on() {
      return on;
    },
    async toggle(): Promise<void> {
      if (shared.busy || (!on && shared.mode === "rewrite")) return;
      shared.busy = true;
      on = !on;
      try {
        if (on) {
          shared.mode = "dictation";
          await start();
        } else {
          try {
            if (current) await stop(current);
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
