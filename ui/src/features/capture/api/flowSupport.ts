// What the capture flows share: the window's stores as they are now, and event subscriptions that end together.
import { onEvent, type EventName, type Events } from "../../../backend";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useLiveTranscript, type FrozenSettings } from "../../../stores/liveTranscript";
import { useCaptureSession } from "./session";

export type Off = () => void;

export const session = useCaptureSession;
export const live = () => useLiveTranscript.getState();
export const prefs = () => useAppPreferences.getState();
export const emitQuietly = (p: Promise<void>) => void p.catch(() => {});

export const on = <K extends EventName>(name: K, handler: (payload: Events[K]) => void): Promise<Off> =>
  onEvent(name, handler);

/** Resolves once every subscription is in place, to one function that ends them all. */
export async function listenAll(subscriptions: Promise<Off>[]): Promise<Off> {
  const offs = await Promise.all(subscriptions);
  return () => offs.forEach((off) => off());
}

export const frozenNow = (): FrozenSettings => {
  const p = prefs();
  return { translate: p.translate, target: p.target, language: p.language };
};
