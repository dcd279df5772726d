// The download lists of the Settings sheet: per model whether it is on disk, downloading or absent, kept while
// the tab is shown and moved on by the core's progress events.
import { useCallback, useEffect, useState } from "react";
import {
  deleteSummaryModel,
  downloadDiarizeModel,
  downloadModel,
  downloadSummaryModel,
  isDesktopShell,
  listDiarizeModels,
  listModels,
  listSummaryModels,
  onEvent,
  type DiarizeModelInfo,
  type ModelListing,
} from "../../../backend";
import { PREVIEW_LANGUAGE_MODELS } from "../../../catalogs/languageModels";
import { SPEECH_MODELS, type PreviewState, type SpeechModelRecord } from "../../../catalogs/speechModels";
import { log, random } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useEvent } from "../../../components/hooks/useEvent";

export interface ModelState {
  state: PreviewState;
  progress: number;
}

export type ModelStates = Record<string, ModelState>;

export const NOT: ModelState = { state: "not", progress: 0 };
const READY: ModelState = { state: "ready", progress: 1 };
const STARTED: ModelState = { state: "downloading", progress: 0.01 };
const TICK_MS = 220;

/** A progress event's fraction; a missing or unreadable one keeps what was shown. */
function progressOf(value: unknown, previous: ModelState | undefined): number {
  return typeof value === "number" && Number.isFinite(value) ? value : (previous?.progress ?? 0);
}

/** Outside the desktop shell every downloading model moves on by itself until it is ready. */
function usePreviewTicks(
  enabled: boolean,
  setStates: (update: (s: ModelStates) => ModelStates) => void,
  step: () => number,
) {
  useEffect(() => {
    if (!enabled) return;
    const timer = setInterval(() => {
      setStates((s) => {
        let changed = false;
        const next: ModelStates = { ...s };
        for (const [id, m] of Object.entries(s)) {
          if (m.state !== "downloading") continue;
          changed = true;
          const progress = m.progress + step();
          next[id] = progress >= 1 ? READY : { state: "downloading", progress };
        }
        return changed ? next : s;
      });
    }, TICK_MS);
    return () => clearInterval(timer);
  }, [enabled, setStates, step]);
}

const catalogStates = (): ModelStates =>
  Object.fromEntries(
    SPEECH_MODELS.map((m) => [m.id, { state: m.state, progress: m.progress ?? (m.state === "ready" ? 1 : 0) }]),
  );

const speechStep = () => 0.018 + random() * 0.01;
const summaryStep = () => 0.02;

/** The speech models of the Models tab. */
export function useSpeechModels() {
  const desktop = isDesktopShell();
  const setReadyModels = useAppPreferences((s) => s.setReadyModels);
  const [states, setStates] = useState<ModelStates>(catalogStates);
  const [listed, setListed] = useState<ReadonlySet<string> | null>(null);
  const [answered, setAnswered] = useState(!desktop);

  const apply = useCallback(
    (listing: ModelListing[]) => {
      const ready: SpeechModelRecord[] = listing
        .filter((m) => m.downloaded)
        .map((m) => ({ id: m.id, name: m.name, size: m.size_label, langNote: m.langs, backend: m.backend }));
      setListed(new Set(listing.map((m) => m.id)));
      setReadyModels(ready);
      setStates((s) => {
        const next = { ...s };
        for (const m of listing) next[m.id] = m.downloaded ? READY : NOT;
        return next;
      });
    },
    [setReadyModels],
  );
  const refresh = useCallback(() => {
    if (!desktop) return;
    listModels()
      .then(apply, (error) => log.warn("model listing failed:", error))
      .finally(() => setAnswered(true));
  }, [desktop, apply]);

  useEffect(refresh, [refresh]);

  useEvent(
    "model:progress",
    (p) => setStates((s) => ({ ...s, [p.id]: { state: "downloading", progress: progressOf(p.progress, s[p.id]) } })),
    desktop,
  );
  useEvent(
    "model:done",
    (p) => {
      setStates((s) => ({ ...s, [p.id]: READY }));
      refresh();
    },
    desktop,
  );
  useEvent("model:error", (p) => setStates((s) => ({ ...s, [p.id]: NOT })), desktop);
  usePreviewTicks(!desktop, setStates, speechStep);

  const get = useCallback(
    (id: string) => {
      setStates((s) => ({ ...s, [id]: STARTED }));
      if (!desktop) return;
      downloadModel(id).catch((error: unknown) => {
        log.warn("model download failed:", error);
        setStates((s) => ({ ...s, [id]: NOT }));
      });
    },
    [desktop],
  );

  return { states, listed, answered, get };
}

export interface SummaryRow {
  id: string;
  name: string;
  size: string;
  note: string;
  rec: boolean;
}

const previewSummaryRows = (): SummaryRow[] =>
  PREVIEW_LANGUAGE_MODELS.map(({ id, name, size, note, rec }) => ({ id, name, size, note, rec }));

const previewSummaryStates = (): ModelStates =>
  Object.fromEntries(PREVIEW_LANGUAGE_MODELS.map((m) => [m.id, m.state === "ready" ? READY : NOT]));

/** The summary models of the AI tab. */
export function useSummaryModels() {
  const desktop = isDesktopShell();
  const [rows, setRows] = useState<SummaryRow[]>(() => (desktop ? [] : previewSummaryRows()));
  const [states, setStates] = useState<ModelStates>(() => (desktop ? {} : previewSummaryStates()));
  const [answered, setAnswered] = useState(!desktop);

  useEffect(() => {
    if (!desktop) return;
    let current = true;
    listSummaryModels()
      .then(
        (list) => {
          if (!current) return;
          const shown = list.filter((m) => !m.isTranslation);
          setRows(shown.map((m) => ({ id: m.id, name: m.name, size: m.sizeLabel, note: m.note, rec: m.rec })));
          setStates((s) => {
            const next = { ...s };
            for (const m of shown) next[m.id] = m.downloaded ? READY : NOT;
            return next;
          });
        },
        (error) => log.warn("summary model listing failed:", error),
      )
      .finally(() => current && setAnswered(true));
    return () => {
      current = false;
    };
  }, [desktop]);

  useEvent(
    "llm:progress",
    (p) => setStates((s) => ({ ...s, [p.id]: { state: "downloading", progress: progressOf(p.progress, s[p.id]) } })),
    desktop,
  );
  useEvent("llm:done", (p) => setStates((s) => ({ ...s, [p.id]: READY })), desktop);
  useEvent("llm:error", (p) => setStates((s) => ({ ...s, [p.id]: NOT })), desktop);
  usePreviewTicks(!desktop, setStates, summaryStep);

  const get = useCallback(
    (id: string) => {
      setStates((s) => ({ ...s, [id]: STARTED }));
      if (!desktop) return;
      downloadSummaryModel(id).catch((error: unknown) => {
        log.warn("summary model download failed:", error);
        setStates((s) => ({ ...s, [id]: NOT }));
      });
    },
    [desktop],
  );

  const remove = useCallback(async (id: string) => {
    try {
      await deleteSummaryModel(id);
      setStates((s) => ({ ...s, [id]: NOT }));
    } catch (error) {
      log.warn("summary model delete failed:", error);
    }
  }, []);

  return { rows, states, answered, get, remove };
}

export const TRANSLATION_MODEL_ID = "hy-mt1.5-1.8b";

/** The offline translation model of the Translation tab. */
export function useTranslationModel() {
  const [downloaded, setDownloaded] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [progress, setProgress] = useState(0);
  const [answered, setAnswered] = useState(false);

  const refresh = useCallback(() => {
    listSummaryModels()
      .then(
        (list) => setDownloaded(list.some((m) => m.id === TRANSLATION_MODEL_ID && m.downloaded)),
        (error) => log.warn("translation model listing failed:", error),
      )
      .finally(() => setAnswered(true));
  }, []);
  useEffect(refresh, [refresh]);

  useEvent("llm:progress", (p) => {
    if (p.id !== TRANSLATION_MODEL_ID) return;
    setDownloading(true);
    setProgress((old) => progressOf(p.progress, { state: "downloading", progress: old }));
  });
  useEvent("llm:done", (p) => {
    if (p.id !== TRANSLATION_MODEL_ID) return;
    setDownloaded(true);
    setDownloading(false);
    refresh();
  });
  useEvent("llm:error", (p) => {
    if (p.id === TRANSLATION_MODEL_ID) setDownloading(false);
  });

  const get = useCallback(() => {
    setDownloading(true);
    setProgress(0.01);
    downloadSummaryModel(TRANSLATION_MODEL_ID).catch((error: unknown) => {
      log.warn("translation model download failed:", error);
      setDownloading(false);
    });
  }, []);

  return { downloaded, downloading, progress, answered, get };
}

/** The diarization models of the Speakers tab. */
export function useDiarizeModels() {
  const [models, setModels] = useState<DiarizeModelInfo[]>([]);
  const [downloading, setDownloading] = useState<Record<string, number>>({});
  const [answered, setAnswered] = useState(false);

  const refresh = useCallback(async () => {
    try {
      setModels(await listDiarizeModels());
    } catch (error) {
      log.warn("diarization model listing failed:", error);
      setModels([]);
    }
  }, []);
  useEffect(() => {
    let current = true;
    listDiarizeModels()
      .then(
        (list) => current && setModels(list),
        (error) => log.warn("diarization model listing failed:", error),
      )
      .finally(() => current && setAnswered(true));
    return () => {
      current = false;
    };
  }, []);

  // The generic progress event names no model: every running diarization download follows it.
  const get = useCallback(
    async (key: string) => {
      setDownloading((d) => ({ ...d, [key]: 0 }));
      const off = await onEvent("download_progress", ([received, total]) => {
        if (!(total > 0)) return;
        setDownloading((d) => {
          const next: Record<string, number> = {};
          for (const k of Object.keys(d)) next[k] = received / total;
          return next;
        });
      }).catch(() => () => {});
      try {
        await downloadDiarizeModel(key);
      } catch (error) {
        log.warn("diarize model download failed", error);
      }
      off();
      setDownloading((d) => {
        const rest = { ...d };
        delete rest[key];
        return rest;
      });
      await refresh();
    },
    [refresh],
  );

  return { models, downloading, answered, get };
}
