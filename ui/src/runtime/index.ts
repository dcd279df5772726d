// The clock, random source, locale and log of the front end, in one place so tests can pin them.

export interface Log {
  warn(message: string, detail?: unknown): void;
  info(message: string, detail?: unknown): void;
  debug(message: string, detail?: unknown): void;
}

export interface Runtime {
  /** Milliseconds since 1970. */
  now(): number;
  /** A number in [0, 1). */
  random(): number;
  /** The user's locale for dates and sorting; undefined means the web view's own. */
  locale(): string | undefined;
  log: Log;
}

const consoleLog: Log = {
  warn: (message, detail) => (detail === undefined ? console.warn(message) : console.warn(message, detail)),
  info: (message, detail) => (detail === undefined ? console.info(message) : console.info(message, detail)),
  debug: (message, detail) => (detail === undefined ? console.debug(message) : console.debug(message, detail)),
};

const defaults: Runtime = {
  now: () => Date.now(),
  random: () => Math.random(),
  locale: () => undefined,
  log: consoleLog,
};

let current: Runtime = defaults;

export const now = (): number => current.now();
export const random = (): number => current.random();
export const locale = (): string | undefined => current.locale();
export const log: Log = {
  warn: (message, detail) => current.log.warn(message, detail),
  info: (message, detail) => current.log.info(message, detail),
  debug: (message, detail) => current.log.debug(message, detail),
};

/** Replaces parts of the runtime; returns a function that puts the previous one back. */
export function setRuntime(overrides: Partial<Runtime>): () => void {
  const previous = current;
  current = { ...current, ...overrides };
  return () => {
    current = previous;
  };
}

/** The current time as ISO 8601 text in UTC with milliseconds. */
export const isoNow = (): string => new Date(now()).toISOString();

/** `count` random base-36 characters (digits and lower-case letters). */
export function randomBase36(count: number): string {
  let out = "";
  for (let i = 0; i < count; i++) out += Math.floor(random() * 36).toString(36);
  return out;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** Local time as "%Y-%m-%dT%H-%M-%S", the form of the session file names. */
export function localStamp(ms: number = now()): string {
  const d = new Date(ms);
  return (
    `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}` +
    `T${pad(d.getHours())}-${pad(d.getMinutes())}-${pad(d.getSeconds())}`
  );
}
