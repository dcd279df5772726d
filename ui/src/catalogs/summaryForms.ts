// The forms a summary can take, each with the prompt that asks the language model for it.

/** The key points form's prompt, which is also the one of a summary asked for without a prompt of its own. */
export const DEFAULT_SUMMARY_PROMPT =
  "Summarize this transcript as concise key points, then a short list of action items. Use markdown.";

export const SUMMARY_FORMS = [
  { id: "keypoints", label: "Key points", prompt: DEFAULT_SUMMARY_PROMPT },
  { id: "tldr", label: "TL;DR", prompt: "Give a short 2\u20133 sentence TL;DR of this transcript." },
  {
    id: "meeting",
    label: "Meeting notes",
    prompt:
      "Turn this transcript into structured meeting notes in markdown with headings: Topics discussed, Decisions, Action items.",
  },
  { id: "article", label: "Article", prompt: "Rewrite this transcript as a clean, readable article in markdown." },
] as const;
