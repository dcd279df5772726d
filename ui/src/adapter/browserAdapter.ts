// The adapter of a plain browser: a demonstration capture that makes up levels and a few lines, so the screens
// can be seen working without the desktop shell.
import type { EventName, Events, FrontEvents } from "../backend";
import { random } from "../runtime";
import type { IpcAdapter } from "./types";

const DEMO_LINES: readonly { text: string; translation: string; speaker: number }[] = [
  { text: "Welcome to the weekly planning call.", translation: "Bienvenue à la réunion de planification.", speaker: 1 },
  {
    text: "Let's start with the release checklist.",
    translation: "Commençons par la liste de la version.",
    speaker: 2,
  },
  {
    text: "The installer tests passed last night.",
    translation: "Les tests de l'installateur ont réussi.",
    speaker: 1,
  },
  { text: "Great, then we can ship on Thursday.", translation: "Parfait, nous pouvons livrer jeudi.", speaker: 2 },
  {
    text: "I'll send the notes after this meeting.",
    translation: "J'enverrai les notes après la réunion.",
    speaker: 1,
  },
];

type Handler = (payload: unknown) => void;

export function createBrowserAdapter(): IpcAdapter {
  const handlers = new Map<string, Set<Handler>>();
  let jobCounter = 0;
  let segmentCounter = 0;
  let lineIndex = 0;
  let elapsed = 0;
  let ticker: ReturnType<typeof setInterval> | undefined;
  let lines: ReturnType<typeof setInterval> | undefined;

  const emit = <K extends keyof FrontEvents>(name: K, payload: FrontEvents[K]) => {
    for (const h of [...(handlers.get(name) ?? [])]) h(payload);
  };
  let capturing = false;
  const stopTimers = () => {
    clearInterval(ticker);
    clearInterval(lines);
    capturing = false;
  };

  return {
    listen<K extends EventName>(name: K, handler: (payload: Events[K]) => void) {
      const set = handlers.get(name) ?? new Set<Handler>();
      handlers.set(name, set);
      const h = handler as Handler;
      set.add(h);
      return () => void set.delete(h);
    },

    startCapture() {
      stopTimers();
      const jobId = `mock-${++jobCounter}`;
      elapsed = 0;
      capturing = true;
      emit("capture:state", { jobId, state: "recording", elapsedSecs: 0 });
      ticker = setInterval(() => {
        elapsed += 1;
        emit("capture:level", { jobId, rms: 0.1 + random() * 0.8 });
        emit("capture:state", { jobId, state: "recording", elapsedSecs: elapsed });
      }, 1000);
      lines = setInterval(() => {
        const line = DEMO_LINES[lineIndex++ % DEMO_LINES.length];
        const segment = { id: `seg-${++segmentCounter}`, start: elapsed, end: elapsed + 3, ...line };
        emit("transcript:final", { jobId, segment });
      }, 2600);
      return Promise.resolve({ jobId });
    },

    isCapturing: () => capturing,
    // The demonstration's lines are delivered as they are made: nothing is in flight after a stop.
    whenEnded: () => Promise.resolve(),

    stopCapture(jobId) {
      stopTimers();
      emit("capture:state", { jobId, state: "stopped", elapsedSecs: elapsed });
      return Promise.resolve();
    },
  };
}
