// The language table: display names everywhere in the front end, codes only in calls to the core.
import { locale as runtimeLocale } from "../runtime";

export interface Language {
  name: string;
  /** Code for recognition. */
  whisper: string;
  /** Code for the online translation providers. */
  google: string;
}

export const AUTO_DETECT = "Auto Detect";

// Name and recognition code, in table order; the translation code is the same unless given third.
const ROWS: [string, string, string?][] = [
  [AUTO_DETECT, "auto"],
  ["English", "en"],
  ["Chinese (Mandarin)", "zh", "zh-CN"],
  ["Chinese (Cantonese)", "yue", "zh-TW"],
  ["Spanish", "es"],
  ["Hindi", "hi"],
  ["Arabic", "ar"],
  ["Portuguese", "pt"],
  ["Russian", "ru"],
  ["Japanese", "ja"],
  ["German", "de"],
  ["French", "fr"],
  ["Korean", "ko"],
  ["Italian", "it"],
  ["Turkish", "tr"],
  ["Dutch", "nl"],
  ["Polish", "pl"],
  ["Indonesian", "id"],
  ["Vietnamese", "vi"],
  ["Thai", "th"],
  ["Ukrainian", "uk"],
  ["Greek", "el"],
  ["Czech", "cs"],
  ["Swedish", "sv"],
  ["Romanian", "ro"],
  ["Hungarian", "hu"],
  ["Finnish", "fi"],
  ["Danish", "da"],
  ["Norwegian", "no"],
  ["Hebrew", "he", "iw"],
  ["Malay", "ms"],
  ["Tamil", "ta"],
  ["Telugu", "te"],
  ["Bengali", "bn"],
  ["Urdu", "ur"],
  ["Persian", "fa"],
  ["Tagalog", "tl"],
  ["Swahili", "sw"],
  ["Marathi", "mr"],
  ["Kannada", "kn"],
  ["Gujarati", "gu"],
  ["Malayalam", "ml"],
  ["Punjabi", "pa"],
  ["Catalan", "ca"],
  ["Croatian", "hr"],
  ["Bulgarian", "bg"],
  ["Slovak", "sk"],
  ["Serbian", "sr"],
  ["Lithuanian", "lt"],
  ["Latvian", "lv"],
  ["Slovenian", "sl"],
  ["Estonian", "et"],
  ["Icelandic", "is"],
  ["Welsh", "cy"],
  ["Azerbaijani", "az"],
  ["Armenian", "hy"],
  ["Nepali", "ne"],
  ["Mongolian", "mn"],
  ["Kazakh", "kk"],
  ["Albanian", "sq"],
  ["Afrikaans", "af"],
  ["Macedonian", "mk"],
];

export const LANGUAGES: readonly Language[] = ROWS.map(([name, whisper, google]) => ({
  name,
  whisper,
  google: google ?? whisper,
}));

const byName = new Map(LANGUAGES.map((l) => [l.name, l]));

/** All names in table order, "Auto Detect" first. */
export function languageNames(): string[] {
  return LANGUAGES.map((l) => l.name);
}

/** The recognition code of a name; "auto" for a name not in the table. */
export function whisperCode(name: string): string {
  return byName.get(name)?.whisper ?? "auto";
}

/** The online translation code of a name; "en" for a name not in the table. */
export function googleCode(name: string): string {
  return byName.get(name)?.google ?? "en";
}

/** The name of an online translation code; the code itself when no row has it. */
export function nameOfGoogleCode(code: string): string {
  return LANGUAGES.find((l) => l.google === code)?.name ?? code;
}

const RECENT_SHOWN = 3;

/**
 * The order of a language choice list: up to three recent names, then "Auto Detect" (spoken-language list
 * only), then the other names sorted by the locale's comparison.
 */
export function languageChoices(
  kind: "spoken" | "target",
  recentLangs: readonly string[],
  locale: string | undefined = runtimeLocale(),
): string[] {
  const compare = new Intl.Collator(locale).compare;
  const names = LANGUAGES.map((l) => l.name)
    .filter((n) => n !== AUTO_DETECT)
    .sort(compare);
  const known = new Set(names);
  const recent = [...new Set(recentLangs.filter((n) => known.has(n)))].slice(0, RECENT_SHOWN);
  const rest = names.filter((n) => !recent.includes(n));
  return [...recent, ...(kind === "spoken" ? [AUTO_DETECT] : []), ...rest];
}
