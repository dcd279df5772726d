// Tests wait for the state they check next, never for a time. The limit is long: on a busy machine the page's
// database work and reply chains may take seconds for what takes milliseconds on an idle one.
import { waitFor } from "@testing-library/react";

export const PATIENCE = { timeout: 10_000 };

/** Runs `check` until it passes (a promise it returns resolves), and gives its value. */
export function until<T>(check: () => T | Promise<T>): Promise<T> {
  return waitFor(check, PATIENCE);
}
