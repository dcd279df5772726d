import { pinRuntime, type PinnedRuntime } from "../testing/fakeCore";
import {
  exportLines,
  exportTranscript,
  type ExportDocument,
  type ExportFormat,
  type ExportSegment,
  markdownDocument,
  mediaFileName,
  safeTitle,
  transcriptFileName,
  wordDocument,
} from ".";

let runtime: PinnedRuntime;
beforeEach(() => (runtime = pinRuntime({ locale: "en-US" })));
afterEach(() => runtime.restore());

// A quote, a blank text, a millisecond that rounds up into the next minute, hours, HTML characters, a
// translation and a segment without speaker.
const segments: ExportSegment[] = [
  { start: 0, end: 1.5, text: 'Hello "world"', speaker: 1 },
  { start: 59.9996, end: 61, text: "  ", speaker: 1 },
  { start: 65, end: 3725.5, text: "Fish & <chips>", speaker: 2, translation: "Poisson" },
  { start: 3725, end: 3726, text: "no speaker", speaker: null },
];

const lines = (...l: string[]) => l.join("\n");

describe("line formats", () => {
  it.each<[ExportFormat, string]>([
    ["Text", lines('Hello "world"', "  ", "Fish & <chips>", "no speaker")],
    [
      "SRT",
      lines(
        "1",
        "00:00:00,000 --> 00:00:01,500",
        'Hello "world"',
        "",
        "2",
        "00:01:00,000 --> 00:01:01,000",
        "  ",
        "",
        "3",
        "00:01:05,000 --> 01:02:05,500",
        "Fish & <chips>",
        "",
        "4",
        "01:02:05,000 --> 01:02:06,000",
        "no speaker",
        "",
      ),
    ],
    [
      "VTT",
      lines(
        "WEBVTT",
        "",
        "00:00:00.000 --> 00:00:01.500",
        'Hello "world"',
        "",
        "00:01:00.000 --> 00:01:01.000",
        "  ",
        "",
        "00:01:05.000 --> 01:02:05.500",
        "Fish &amp; &lt;chips&gt;",
        "",
        "01:02:05.000 --> 01:02:06.000",
        "no speaker",
        "",
      ),
    ],
    [
      "JSON",
      lines(
        "[",
        "  {",
        '    "start": 0,',
        '    "end": 1.5,',
        '    "text": "Hello \\"world\\""',
        "  },",
        "  {",
        '    "start": 59.9996,',
        '    "end": 61,',
        '    "text": "  "',
        "  },",
        "  {",
        '    "start": 65,',
        '    "end": 3725.5,',
        '    "text": "Fish & <chips>"',
        "  },",
        "  {",
        '    "start": 3725,',
        '    "end": 3726,',
        '    "text": "no speaker"',
        "  }",
        "]",
      ),
    ],
    [
      "CSV",
      lines(
        "start,end,speaker,text",
        '00:00:00.000,00:00:01.500,S1,"Hello ""world"""',
        '00:01:00.000,00:01:01.000,S1,"  "',
        '00:01:05.000,01:02:05.500,S2,"Fish & <chips>"',
        '01:02:05.000,01:02:06.000,,"no speaker"',
      ),
    ],
    // The File screen has no record to build a document from.
    ["Markdown", lines('Hello "world"', "  ", "Fish & <chips>", "no speaker")],
  ])("%s", (format, expected) => {
    expect(exportLines(format, segments)).toBe(expected);
  });

  it.each<[ExportFormat, string]>([
    ["Text", ""],
    ["SRT", ""],
    ["VTT", "WEBVTT\n\n"],
    ["JSON", "[]"],
    ["CSV", "start,end,speaker,text\n"],
  ])("%s of no segments", (format, expected) => {
    expect(exportLines(format, [])).toBe(expected);
  });
});

// ffmpeg reads the subtitle exports as players do. No Node typings here, so the one function needed is typed by hand.
type SpawnSync = (
  command: string,
  args: string[],
  options: { input: string; encoding: "utf8" },
) => { status: number | null; stdout: string; stderr: string; error?: Error };
const node = globalThis as unknown as {
  process: { getBuiltinModule(id: "node:child_process"): { spawnSync: SpawnSync } };
};
const { spawnSync } = node.process.getBuiltinModule("node:child_process");

/** The cues ffmpeg reads from a subtitle file, as [start in seconds, text]. */
function ffmpegCues(file: string, demuxer: "srt" | "webvtt"): [number, string][] {
  const run = spawnSync("ffmpeg", ["-v", "error", "-f", demuxer, "-i", "-", "-f", "ass", "-"], {
    input: file,
    encoding: "utf8",
  });
  if (run.error) throw run.error;
  expect([run.status, run.stderr]).toEqual([0, ""]);
  return run.stdout
    .split("\r\n")
    .filter((line) => line.startsWith("Dialogue: "))
    .map((line) => {
      const fields = line.split(",");
      const [h, m, s] = fields[1].split(":").map(Number);
      return [h * 3600 + m * 60 + s, fields.slice(9).join(",").replaceAll("\\N", "\n")];
    });
}

/**
 * The cue rules strict readers keep and ffmpeg does not (a browser's WebVTT parser, most SRT players): a blank line
 * ends a cue and a line holding "-->" is a timing line. Gives the text lines of each cue.
 */
function strictCueLines(file: string, format: "SRT" | "VTT"): string[][] {
  const body = format === "VTT" ? file.replace(/^WEBVTT\n\n/, "") : file;
  return body
    .replace(/\n$/, "")
    .split("\n\n")
    .map((block, i) => {
      const lines = block.split("\n");
      if (format === "SRT") expect(lines.shift()).toBe(String(i + 1));
      expect(lines.shift()).toMatch(/^\d\d:\d\d:\d\d[,.]\d{3} --> \d\d:\d\d:\d\d[,.]\d{3}$/);
      return lines;
    });
}

describe("subtitle cues hold any text", () => {
  const wj = "\u2060";
  // Text, what a reader of the VTT file shows, what a reader of the SRT file shows (SRT has markup but no escapes).
  const hostile: [string, string, string][] = [
    ["-->", "-->", `--${wj}>`],
    ["a --> b", "a --> b", `a --${wj}> b`],
    ["if x<y then", "if x<y then", "if x<y then"],
    ["&amp; & &lt;", "&amp; & &lt;", "&amp; & &lt;"],
    ["<b>bold</b>", "<b>bold</b>", "{\\b1}bold{\\b0}"],
    ["first\n\nsecond", "first\nsecond", "first\nsecond"],
    ["spaces\n  \nonly", "spaces\nonly", "spaces\nonly"],
    [
      "see\n00:00:01,000 --> 00:00:02,000\nthere",
      "see\n00:00:01,000 --> 00:00:02,000\nthere",
      `see\n00:00:01,000 --${wj}> 00:00:02,000\nthere`,
    ],
    ["42", "42", "42"],
    [
      "up to\n\n3\n00:00:03,000 --> 00:00:04,000\nthree",
      "up to\n3\n00:00:03,000 --> 00:00:04,000\nthree",
      `up to\n3\n00:00:03,000 --${wj}> 00:00:04,000\nthree`,
    ],
    ["\n\nblank lines around\n\n", "blank lines around", "blank lines around"],
    ["one\r\ntwo\r\n\r\nthree\rfour", "one\ntwo\nthree\nfour", "one\ntwo\nthree\nfour"],
    ["last", "last", "last"],
  ];
  const cues = hostile.map(([text], i) => ({ start: i, end: i + 1, text }));

  it.each([
    ["VTT", "webvtt", 1],
    ["SRT", "srt", 2],
  ] as const)("%s: every cue read back whole, in its own time", (format, demuxer, column) => {
    const file = exportLines(format, cues);
    expect(ffmpegCues(file, demuxer)).toEqual(hostile.map((row, i) => [i, row[column]]));
    const lines = strictCueLines(file, format);
    expect(lines).toHaveLength(hostile.length);
    for (const line of lines.flat()) expect(line).not.toMatch(/^$|-->/);
  });
});

describe("documents", () => {
  const doc: ExportDocument = {
    title: 'R&D "plan"',
    createdAt: "2026-01-02T03:04:05.678Z",
    language: "English",
    summary: " Short.\nTwo <b> ",
    segments,
    speakerNames: { 2: " Bea ", 1: "  " },
  };

  it("Markdown: front matter, summary, a heading per change of speaker, blank texts skipped", () => {
    expect(markdownDocument(doc)).toBe(
      lines(
        "---",
        'title: "R&D \\"plan\\""',
        "date: 2026-01-02T03:04:05.678Z",
        "language: English",
        "source: Orlavinth",
        "---",
        "",
        '# R&D "plan"',
        "",
        "## Summary",
        "",
        "Short.\nTwo <b>",
        "",
        "## Transcript",
        "",
        "",
        "**Speaker 1**",
        '- `0:00` Hello "world"',
        "",
        "**Bea**",
        "- `1:05` Fish & <chips>",
        "- `1:02:05` no speaker",
        "",
      ),
    );
  });

  it("Word: escaped text, local date, speaker on every paragraph, translations", () => {
    const stamp = (t: string) =>
      `<p><span style="color:#888;font-family:Consolas,monospace;font-size:10pt">[${t}]</span> `;
    expect(wordDocument({ ...doc, segments: [segments[0], { ...segments[0], start: 2 }, ...segments.slice(1)] })).toBe(
      lines(
        '<html xmlns:w="urn:schemas-microsoft-com:office:word"><head><meta charset="utf-8"><title>R&amp;D "plan"</title></head>',
        '<body style="font-family:Calibri,Arial,sans-serif;font-size:11pt">',
        '<h1>R&amp;D "plan"</h1>',
        '<p style="color:#777">1/2/2026, 3:04:05 AM · English</p>',
        "<h2>Summary</h2><div>Short.<br/>Two &lt;b&gt;</div>",
        "<h2>Transcript</h2>",
        `${stamp("0:00")}<b>Speaker 1:</b> Hello "world"</p>`,
        `${stamp("0:02")}<b>Speaker 1:</b> Hello "world"</p>`,
        `${stamp("1:05")}<b>Bea:</b> Fish &amp; &lt;chips&gt;<br/><i style="color:#555">Poisson</i></p>`,
        `${stamp("1:02:05")}no speaker</p>`,
        "</body></html>",
      ),
    );
  });

  it("the Transcript view exports the record's document or its lines, named by its title", () => {
    expect(exportTranscript(doc, "Markdown")).toEqual({ fileName: "R&D _plan_.md", content: markdownDocument(doc) });
    expect(exportTranscript(doc, "Word").content).toBe(wordDocument(doc));
    expect(exportTranscript({ ...doc, title: "" }, "CSV")).toEqual({
      fileName: "transcript.csv",
      content: exportLines("CSV", segments),
    });
  });

  it("an untitled transcript without date, language, summary or text", () => {
    const empty: ExportDocument = { title: "", createdAt: null, language: null, summary: "  ", segments: [] };
    expect(markdownDocument(empty)).toBe(
      lines("---", 'title: "Transcript"', "source: Orlavinth", "---", "", "# Transcript", "", "## Transcript", "", ""),
    );
    expect(wordDocument(empty).split("\n").slice(2)).toEqual([
      "<h1>Transcript</h1>",
      "",
      "",
      "<h2>Transcript</h2>",
      "",
      "</body></html>",
    ]);
  });
});

describe("file names", () => {
  it.each([
    ["Q1: plan/review?", "SRT", "Q1_ plan_review_.srt"],
    ["", "Text", "transcript.txt"],
    ['a<>:"|?*b', "Word", "a_b.doc"],
    ["x".repeat(79) + "😀😀", "Markdown", "x".repeat(79) + "😀.md"],
  ] as const)("%j as %s gives %s", (title, format, expected) => {
    expect(transcriptFileName(title, format)).toBe(expected);
  });

  it("replaces characters one by one for the notes vault", () => {
    expect(safeTitle("a/b:c", "character")).toBe("a_b_c");
    expect(safeTitle("a//b", "character")).toBe("a__b");
  });

  it.each([
    ["C:\\media\\talk.final.mp3", "Word", "talk.final.doc"],
    ["/home/u/.hidden", "Text", ".hidden.txt"],
    [null, "Markdown", "transcript.md"],
  ] as const)("a file job on %s exports as %s", (path, format, expected) => {
    expect(mediaFileName(path, format)).toBe(expected);
  });
});
