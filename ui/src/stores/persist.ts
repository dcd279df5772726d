// Our own small persistence for the preference stores: one JSON record per local-storage key, read once when
// the window's front end starts and written whole after every change. Nothing here ever throws.

/** Where the stores read and write; null when the web view offers no local storage. */
export type StorageSource = () => Storage | null;

export const browserStorage: StorageSource = () => {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    // Access can throw when storage is disabled for the origin.
    return null;
  }
};

/** A test that a stored value may stand for a field. */
export type Check<T> = (value: unknown) => value is T;
export type Checks<T> = { [K in keyof T]-?: Check<T[K]> };

export const isString: Check<string> = (v): v is string => typeof v === "string";
export const isBoolean: Check<boolean> = (v): v is boolean => typeof v === "boolean";
export const isFiniteNumber: Check<number> = (v): v is number => typeof v === "number" && Number.isFinite(v);

export function oneOf<T extends string>(...values: T[]): Check<T> {
  return (v): v is T => typeof v === "string" && (values as string[]).includes(v);
}

export function listOf<T>(item: Check<T>): Check<T[]> {
  return (v): v is T[] => Array.isArray(v) && v.every(item);
}

export function recordOf<T extends object>(fields: Checks<T>): Check<T> {
  return (v): v is T =>
    typeof v === "object" &&
    v !== null &&
    !Array.isArray(v) &&
    Object.entries(fields).every(([k, check]) => (check as Check<unknown>)((v as Record<string, unknown>)[k]));
}

function parseRecord(text: string | null): Record<string, unknown> {
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

/**
 * The stored record under `key`, field by field: a stored value that passes its field's check is taken;
 * one that is absent, null or of another form gives that field's default, so one damaged field never costs
 * the others.
 */
export function readStored<T extends object>(source: StorageSource, key: string, defaults: T, checks: Checks<T>): T {
  let text: string | null;
  try {
    text = source()?.getItem(key) ?? null;
  } catch {
    text = null;
  }
  const stored = parseRecord(text);
  // A fresh copy, so that no two stores share a default list or record.
  const result = structuredClone(defaults);
  for (const field of Object.keys(checks) as (keyof T & string)[]) {
    const value = stored[field];
    if (value !== undefined && value !== null && checks[field](value)) result[field] = value;
  }
  return result;
}

/** Replaces the text under `key` with the record as JSON; a missing storage or a failed write is ignored. */
export function writeStored(source: StorageSource, key: string, record: object): void {
  try {
    source()?.setItem(key, JSON.stringify(record));
  } catch {
    // Full or refused storage: the in-memory values stay in force for this run.
  }
}

/** The stored fields of a store's state, in the order of `fields`. */
export function pick<T extends object, K extends keyof T>(state: T, fields: readonly K[]): Pick<T, K> {
  const out = {} as Pick<T, K>;
  for (const f of fields) out[f] = state[f];
  return out;
}
