// Loads the history list for the search text and the favourites filter; a newer request, or leaving the
// screen, drops the answers of older ones.
import { useEffect, useState } from "react";
import { listHistory, messageOf, type HistoryEntry } from "../../../backend";

export function useHistoryList(search: string, favoritesOnly: boolean) {
  const [rows, setRows] = useState<HistoryEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const query = search.trim();
  const key = `${favoritesOnly}\n${query}`;
  const [loadedKey, setLoadedKey] = useState(key);
  if (loadedKey !== key) {
    setLoadedKey(key);
    setLoading(true);
    setError(null);
  }

  useEffect(() => {
    let live = true;
    listHistory({ ...(query ? { query } : {}), favoritesOnly }).then(
      (list) => {
        if (!live) return;
        setRows(list);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!live) return;
        setError(messageOf(failure));
        setRows([]);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [query, favoritesOnly]);

  return { rows, setRows, loading, error, setError };
}
