// The seven export formats: five line formats over segments, and two documents built from a saved transcript.
import { locale } from "../runtime";
import { longStamp, shortStamp } from "./timestamps";

export type ExportFormat = "Text" | "SRT" | "VTT" | "JSON" | "CSV" | "Markdown" | "Word";

export const EXPORT_EXTENSIONS: Readonly<Record<ExportFormat, string>> = {
  Text: "txt",
  SRT: "srt",
  VTT: "vtt",
  JSON: "json",
  CSV: "csv",
  Markdown: "md",
  Word: "doc",
};

/** A segment as the exports read it; `speaker` counted from 1. */
export interface ExportSegment {
  start: number;
  end: number;
  text: string;
  speaker?: number | null;
  translation?: string | null;
}

/** Which text of a segment is written; every caller today writes the recognised text. */
export type TextOf = (segment: ExportSegment) => string;
const recognised: TextOf = (s) => s.text;

export type LineFormat = "Text" | "SRT" | "VTT" | "JSON" | "CSV";

const escapeHtml = (text: string) => text.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;");

// Subtitle readers end a cue at a blank line and take a line holding "-->" for a timing line. Line breaks of any
// kind become line feeds and blank lines inside a text go; a text of one line is kept as it is. In WebVTT the
// escaped ">" also breaks every "-->".
function cueLines(text: string): string {
  const lines = text.split(/\r\n|\r|\n/);
  return lines.length === 1 ? text : lines.filter((line) => line.trim()).join("\n");
}

// SRT has no escapes: an invisible word joiner keeps "-->" looking the same without it reading as a timing line.
const srtCue = (text: string) => cueLines(text).replaceAll("-->", "--\u2060>");

const lineFormats: Record<LineFormat, (segments: readonly ExportSegment[], textOf: TextOf) => string> = {
  Text: (segments, textOf) => segments.map(textOf).join("\n"),
  SRT: (segments, textOf) =>
    segments
      .map((s, i) => `${i + 1}\n${longStamp(s.start, ",")} --> ${longStamp(s.end, ",")}\n${srtCue(textOf(s))}\n`)
      .join("\n"),
  VTT: (segments, textOf) =>
    "WEBVTT\n\n" +
    segments
      .map((s) => `${longStamp(s.start, ".")} --> ${longStamp(s.end, ".")}\n${escapeHtml(cueLines(textOf(s)))}\n`)
      .join("\n"),
  JSON: (segments, textOf) =>
    JSON.stringify(
      segments.map((s) => ({ start: s.start, end: s.end, text: textOf(s) })),
      null,
      2,
    ),
  CSV: (segments, textOf) =>
    "start,end,speaker,text\n" +
    segments
      .map((s) =>
        [
          longStamp(s.start, "."),
          longStamp(s.end, "."),
          s.speaker == null ? "" : `S${s.speaker}`,
          `"${textOf(s).replaceAll('"', '""')}"`,
        ].join(","),
      )
      .join("\n"),
};

/** A line format over the segments; "Markdown" and "Word" give the "Text" layout (no record to build from). */
export function exportLines(format: ExportFormat, segments: readonly ExportSegment[], textOf = recognised): string {
  const layout = format === "Markdown" || format === "Word" ? "Text" : format;
  return lineFormats[layout](segments, textOf);
}

/** What the two document formats read from a saved transcript. */
export interface ExportDocument {
  title: string;
  createdAt?: string | null;
  language?: string | null;
  summary?: string | null;
  segments: readonly ExportSegment[];
  speakerNames?: Readonly<Record<number, string>>;
}

const speakerName = (doc: ExportDocument, n: number) => doc.speakerNames?.[n]?.trim() || `Speaker ${n}`;
const titleOf = (doc: ExportDocument) => doc.title || "Transcript";

export function markdownDocument(doc: ExportDocument, textOf = recognised): string {
  const title = titleOf(doc);
  const lines = ["---", `title: ${JSON.stringify(title)}`];
  if (doc.createdAt) lines.push(`date: ${doc.createdAt}`);
  if (doc.language) lines.push(`language: ${doc.language}`);
  lines.push("source: Orlavinth", "---", "", `# ${title}`, "");
  const summary = doc.summary?.trim();
  if (summary) lines.push("## Summary", "", summary, "");
  lines.push("## Transcript", "");
  let heading: number | undefined;
  for (const s of doc.segments) {
    const text = textOf(s).trim();
    if (!text) continue;
    if (s.speaker != null && s.speaker !== heading) {
      lines.push("", `**${speakerName(doc, s.speaker)}**`);
      heading = s.speaker;
    }
    lines.push(`- \`${shortStamp(s.start)}\` ${text}`);
  }
  return lines.join("\n") + "\n";
}

function localDateTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString(locale());
}

/** An HTML file that word processors open as a document. */
export function wordDocument(doc: ExportDocument, textOf = recognised): string {
  const title = escapeHtml(titleOf(doc));
  const meta = [doc.createdAt ? localDateTime(doc.createdAt) : "", doc.language ?? ""].filter(Boolean);
  const summary = doc.summary?.trim();
  const paragraphs = doc.segments
    .filter((s) => textOf(s).trim())
    .map((s) => {
      const stamp = `<p><span style="color:#888;font-family:Consolas,monospace;font-size:10pt">[${shortStamp(s.start)}]</span> `;
      const speaker = s.speaker != null ? `<b>${escapeHtml(speakerName(doc, s.speaker))}:</b> ` : "";
      const translation = s.translation?.trim() ? `<br/><i style="color:#555">${escapeHtml(s.translation)}</i>` : "";
      return `${stamp}${speaker}${escapeHtml(textOf(s))}${translation}</p>`;
    });
  return [
    `<html xmlns:w="urn:schemas-microsoft-com:office:word"><head><meta charset="utf-8"><title>${title}</title></head>`,
    `<body style="font-family:Calibri,Arial,sans-serif;font-size:11pt">`,
    `<h1>${title}</h1>`,
    meta.length ? `<p style="color:#777">${escapeHtml(meta.join(" · "))}</p>` : "",
    summary ? `<h2>Summary</h2><div>${escapeHtml(summary).replaceAll("\n", "<br/>")}</div>` : "",
    `<h2>Transcript</h2>`,
    paragraphs.join("\n"),
    `</body></html>`,
  ].join("\n");
}
