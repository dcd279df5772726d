// Translation: on this machine with the local translation model, or through an online provider.
import { nameOfGoogleCode } from "../i18n/languages";
import { call } from "./core";
import type { TranslateReq } from "./generated/commands";

export const LOCAL_TRANSLATE_MODEL = "hy-mt1.5-1.8b";
export const LOCAL_TRANSLATE_PROVIDER = "Hunyuan-MT (local)";

export type { TranslateReq };

export const translateLocal = (texts: string[], target: string, modelId: string) =>
  call("translate_local", { texts, target, modelId });
export const translateOnline = (req: TranslateReq) => call("translate_text", { req });

/**
 * Translates one text. `from` and `to` are Google codes, `provider` the provider's display name; the local
 * model is given the target language's name.
 */
export async function translateText(text: string, from: string, to: string, provider: string): Promise<string> {
  if (provider === LOCAL_TRANSLATE_PROVIDER) {
    const [first] = await translateLocal([text], nameOfGoogleCode(to), LOCAL_TRANSLATE_MODEL);
    return first ?? "";
  }
  return translateOnline({ text, from, to, provider });
}

/** Translates several texts with the local model; the answers in input order. */
export const translateLocalBatch = (texts: string[], target: string) =>
  translateLocal(texts, target, LOCAL_TRANSLATE_MODEL);
