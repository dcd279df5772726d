// The look-up of the translated interface texts (the navigation, title bar and Settings tabs); every other
// interface text is English only.
import { useCallback } from "react";
import { useUiPreferences } from "../stores/uiPreferences";
import { en, type TextKey, type Texts } from "./texts/en";
import { fr } from "./texts/fr";
import { hi } from "./texts/hi";
import { ja } from "./texts/ja";
import { zh } from "./texts/zh";

export type { TextKey } from "./texts/en";

const CODES: Record<string, string> = { English: "en", Chinese: "zh", French: "fr", Hindi: "hi", Japanese: "ja" };
const TABLES: Record<string, Texts> = { en, zh, fr, hi, ja };

/** The code of an interface language's English name; English for any other value. */
export function interfaceLanguageCode(appLanguage: string): string {
  return Object.hasOwn(CODES, appLanguage) ? CODES[appLanguage] : "en";
}

/** The text of `key` in the interface language, else in English, else the key itself. */
export function interfaceText(key: TextKey | (string & {}), appLanguage: string): string {
  const table = TABLES[interfaceLanguageCode(appLanguage)];
  if (Object.hasOwn(table, key)) return table[key as TextKey] ?? key;
  return Object.hasOwn(en, key) ? en[key as TextKey] : key;
}

/** The look-up for a screen; it follows `appLanguage` as soon as the setting changes. */
export function useText(): (key: TextKey | (string & {})) => string {
  const appLanguage = useUiPreferences((s) => s.appLanguage);
  return useCallback((key) => interfaceText(key, appLanguage), [appLanguage]);
}
