// Loads the record of `activeTranscriptId`; an answer for an id that is no longer current is dropped. Beside the
// load's failure it keeps the last failed action's text (summary, translation, save), which leaves the rows shown.
import { useEffect, useState } from "react";
import { getTranscript, messageOf, type TranscriptRecord } from "../../../backend";
import { useAppPreferences } from "../../../stores/appPreferences";
import { showsSpeakers } from "../api/transcript";

export function useTranscriptRecord(id: string | null) {
  const [shownId, setShownId] = useState(id);
  const [record, setRecord] = useState<TranscriptRecord | null>(null);
  const [loading, setLoading] = useState(Boolean(id));
  const [error, setError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  // Another id starts again from nothing.
  if (shownId !== id) {
    setShownId(id);
    setRecord(null);
    setError(null);
    setActionError(null);
    setLoading(Boolean(id));
  }

  useEffect(() => {
    if (!id) return;
    let live = true;
    getTranscript(id).then(
      (r) => {
        if (!live) return;
        setRecord(r);
        setLoading(false);
        const app = useAppPreferences.getState();
        app.setTranslate(r.translated);
        app.setDiarize(showsSpeakers(r));
      },
      (failure: unknown) => {
        if (!live) return;
        setError(messageOf(failure));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [id]);

  return { record, setRecord, loading, error, actionError, setActionError };
}
