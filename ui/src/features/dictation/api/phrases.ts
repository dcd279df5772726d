// What happens to one recognised phrase before it is typed: the filters against invented and repeated
// phrases, the halves rule, the spoken commands and the tidy-up after them.

/** Phrases that recognisers invent in silence, compared in normalised form. */
const INVENTED = new Set(["you", "thank you", "thanks", "thank you very much", "bye", "thanks for watching", "the"]);

/** Lower case, letters, digits and single spaces only; any script counts, not only Latin. */
export function normalise(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s]/gu, "")
    .replace(/\s+/gu, " ")
    .trim();
}

/** Whether a normalised phrase is to be dropped: empty, invented, or the same as the last accepted one. */
export function isDropped(normalised: string, lastAccepted: string | null): boolean {
  return normalised === "" || INVENTED.has(normalised) || normalised === lastAccepted;
}

/** "send it now send it now" → "send it now": a phrase of 4 or more words said twice over keeps one half. */
export function halves(trimmed: string): string {
  const words = trimmed.split(/\s+/u).filter((w) => w !== "");
  if (words.length >= 4 && words.length % 2 === 0) {
    const first = words.slice(0, words.length / 2).join(" ");
    const second = words.slice(words.length / 2).join(" ");
    if (first.toLowerCase() === second.toLowerCase()) return first;
  }
  return trimmed;
}

export function isDeleteCommand(phrase: string): boolean {
  return /^(?:delete|scratch)\s+that[.,!?]?$/iu.test(phrase.trim());
}

// A whole word or words, with one directly following mark taken along. Letters of any script bound a word.
const spoken = (words: string) =>
  new RegExp(`(?<![\\p{L}\\p{N}])${words.replace(/ /g, "\\s+")}(?![\\p{L}\\p{N}])[.,!?]?`, "giu");

const COMMANDS: [RegExp, string][] = [
  [spoken("new paragraph"), "\n\n"],
  [spoken("new line"), "\n"],
  [spoken("full stop"), "."],
  [spoken("period"), "."],
  [spoken("comma"), ","],
  [spoken("question mark"), "?"],
  [spoken("exclamation (?:mark|point)"), "!"],
  [spoken("semicolon"), ";"],
  [spoken("colon"), ":"],
  [spoken("open quotes?"), '"'],
  [spoken("close quotes?"), '"'],
  [spoken("hyphen"), "-"],
];

/** The spoken commands replaced and the result tidied; "" when nothing is left to type. */
export function applySpokenCommands(phrase: string): string {
  let text = phrase;
  for (const [pattern, mark] of COMMANDS) text = text.replace(pattern, () => mark);
  return text
    .replace(/\s+([.,!?;:])/gu, "$1")
    .replace(/[ \t]*\n[ \t]*/g, "\n")
    .replace(/([.,!?;:])([A-Za-z])/g, "$1 $2")
    .replace(/ {2,}/g, " ")
    .trim()
    .replace(/([.!?]\s+|\n{2,})([a-z])/g, (_, before: string, letter: string) => before + letter.toUpperCase());
}

/** Characters as the keyboard types them: code points, not UTF-16 units. */
export const typedLength = (text: string): number => [...text].length;
