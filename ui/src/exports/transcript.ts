// What the Transcript view exports: the document of the record, or a line format over its segments.
import { transcriptFileName } from "./fileNames";
import { exportLines, type ExportDocument, type ExportFormat, markdownDocument, wordDocument } from "./formats";

export interface ExportedFile {
  fileName: string;
  content: string;
}

/** A saved transcript in the chosen format, under its file name. */
export function exportTranscript(record: ExportDocument, format: ExportFormat): ExportedFile {
  const content =
    format === "Markdown"
      ? markdownDocument(record)
      : format === "Word"
        ? wordDocument(record)
        : exportLines(format, record.segments);
  return { fileName: transcriptFileName(record.title, format), content };
}
