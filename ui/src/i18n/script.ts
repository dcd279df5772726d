// A guess of the language of a text from the script of its letters; it only labels a column of text.

// Tried in order: the first range with a character in the text names the language.
const SCRIPTS: [RegExp, string][] = [
  [/[\u4e00-\u9fff]/u, "Chinese"],
  [/[\u3040-\u30ff]/u, "Japanese"],
  [/[\uac00-\ud7af]/u, "Korean"],
  [/[\u0c00-\u0c7f]/u, "Telugu"],
  [/[\u0900-\u097f]/u, "Hindi"],
  [/[\u0980-\u09ff]/u, "Bengali"],
  [/[\u0b80-\u0bff]/u, "Tamil"],
  [/[\u0c80-\u0cff]/u, "Kannada"],
  [/[\u0d00-\u0d7f]/u, "Malayalam"],
  [/[\u0600-\u06ff]/u, "Arabic"],
  [/[\u0400-\u04ff]/u, "Russian"],
  [/[\u0370-\u03ff]/u, "Greek"],
  [/[\u0e00-\u0e7f]/u, "Thai"],
  [/[\u0590-\u05ff]/u, "Hebrew"],
];

export function guessLanguage(text: string): string {
  return SCRIPTS.find(([range]) => range.test(text))?.[1] ?? "English";
}

const LINES_GUESSED = 30;

/** The guess for a transcript: the texts of its first 30 lines joined by single spaces. */
export function guessLanguageOfLines(texts: readonly string[]): string {
  return guessLanguage(texts.slice(0, LINES_GUESSED).join(" "));
}
