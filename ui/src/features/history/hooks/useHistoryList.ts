// Loads the history list for the search text and the favourites filter. A list held in memory answers within
// the render of the keystroke, so the rows change without passing through the loading note; a list that must
// be read shows its newest rows as soon as they are in. A newer request, or leaving the screen, drops the
// answers of older ones.
import { useEffect, useState, type SetStateAction } from "react";
import { heldHistory, listHistory, messageOf, type HistoryEntry, type HistoryFilter } from "../../../backend";

interface ListState {
  key: string;
  rows: HistoryEntry[];
  /** Nothing to show yet. */
  loading: boolean;
  /** A read for this key is under way (its newest rows may already show). */
  reading: boolean;
  error: string | null;
}

const filterOf = (query: string, favoritesOnly: boolean): HistoryFilter => ({
  ...(query ? { query } : {}),
  favoritesOnly,
});

function start(key: string, filter: HistoryFilter, rows: HistoryEntry[]): ListState {
  const held = heldHistory(filter);
  if (held) return { key, rows: held, loading: false, reading: false, error: null };
  return { key, rows, loading: true, reading: true, error: null };
}

export function useHistoryList(search: string, favoritesOnly: boolean) {
  const query = search.trim();
  const key = `${favoritesOnly}\n${query}`;
  const [state, setState] = useState<ListState>(() => start(key, filterOf(query, favoritesOnly), []));
  let current = state;
  if (state.key !== key) {
    current = start(key, filterOf(query, favoritesOnly), state.rows);
    setState(current);
  }
  const { reading } = current;

  useEffect(() => {
    if (!reading) return;
    let live = true;
    const answer = (change: (s: ListState) => ListState) =>
      setState((s) => (live && s.key === key && s.reading ? change(s) : s));
    listHistory(filterOf(query, favoritesOnly), (first) => {
      if (first.length > 0) answer((s) => ({ ...s, rows: first, loading: false }));
    }).then(
      (rows) => answer((s) => ({ ...s, rows, loading: false, reading: false })),
      (failure: unknown) =>
        answer((s) => ({ ...s, rows: [], loading: false, reading: false, error: messageOf(failure) })),
    );
    return () => {
      live = false;
    };
  }, [key, reading, query, favoritesOnly]);

  const setRows = (update: SetStateAction<HistoryEntry[]>) =>
    setState((s) => ({ ...s, rows: typeof update === "function" ? update(s.rows) : update }));
  const setError = (error: string | null) => setState((s) => ({ ...s, error }));
  return { key, rows: current.rows, setRows, loading: current.loading, error: current.error, setError };
}
