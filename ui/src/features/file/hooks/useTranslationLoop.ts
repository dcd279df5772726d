// Translates the job's segments one at a time while translation is on; a change of languages or provider starts
// again from nothing, and a newer run makes the older one stop at its next check.
import { useEffect, useRef, useState } from "react";
import { translateText, type FinalSegment } from "../../../backend";
import { googleCode } from "../../../i18n/languages";

export interface TranslationSettings {
  enabled: boolean;
  language: string;
  target: string;
  provider: string;
}

export function useTranslationLoop(segments: readonly FinalSegment[], s: TranslationSettings) {
  const [translations, setTranslations] = useState<Record<string, string>>({});
  const store = useRef<Record<string, string>>({});
  const generation = useRef(0);
  const running = useRef<Promise<void>>(Promise.resolve());
  const settingsKey = `${s.language}\n${s.target}\n${s.provider}`;
  const lastKey = useRef(settingsKey);

  useEffect(() => {
    if (lastKey.current !== settingsKey) {
      lastKey.current = settingsKey;
      store.current = {};
      setTranslations({});
    }
    const mine = ++generation.current;
    if (!s.enabled) {
      running.current = Promise.resolve();
      return;
    }
    const from = googleCode(s.language);
    const to = googleCode(s.target);
    running.current = (async () => {
      for (;;) {
        if (generation.current !== mine) return;
        const next = segments.find((seg) => seg.text.trim() !== "" && !(seg.id in store.current));
        if (!next) return;
        // A failure stores an empty translation, so the segment is not tried again.
        const text = await translateText(next.text, from, to, s.provider).catch(() => "");
        if (generation.current !== mine) return;
        store.current = { ...store.current, [next.id]: text };
        setTranslations(store.current);
      }
    })();
  }, [segments, s.enabled, s.language, s.target, s.provider, settingsKey]);

  /** Forgets every translation (a new job or another file). */
  const reset = () => {
    generation.current++;
    store.current = {};
    setTranslations({});
  };

  return { translations, current: store, finished: () => running.current, reset };
}
