// The test reads the files from disk: Vitest hands CSS modules to tests as empty text. No Node typings here,
// so the one function needed is typed by hand.
type ReadFile = (path: URL, encoding: "utf8") => string;
const node = globalThis as unknown as { process: { getBuiltinModule(id: "node:fs"): { readFileSync: ReadFile } } };
const { readFileSync } = node.process.getBuiltinModule("node:fs");

// The stylesheet as the windows load it: global.css with its imports inlined.
function inline(name: string, seen = new Set<string>()): string {
  if (seen.has(name)) throw new Error(`import cycle at ${name}`);
  seen.add(name);
  const text = readFileSync(new URL(name, import.meta.url), "utf8");
  return text.replace(/@import\s+["']([^"']+)["'];/g, (_, path: string) => inline(path, seen));
}

// Custom properties declared by rules whose selector list is exactly `selectors` (order free).
function declarations(css: string, selectors: string[]): Map<string, string> {
  const wanted = [...selectors].sort().join(",");
  const out = new Map<string, string>();
  const body = css.replace(/\/\*[\s\S]*?\*\//g, "");
  for (const m of body.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const selectorList = m[1]
      .split(",")
      .map((s) => s.trim())
      .sort()
      .join(",");
    if (selectorList !== wanted) continue;
    for (const decl of m[2].split(";")) {
      const colon = decl.indexOf(":");
      const name = decl.slice(0, colon).trim();
      if (colon > 0 && name.startsWith("--"))
        out.set(
          name,
          decl
            .slice(colon + 1)
            .trim()
            .replace(/\s+/g, " "),
        );
    }
  }
  return out;
}

const css = inline("./global.css");
const light = declarations(css, [":root", '[data-appearance="light"]']);
const dark = declarations(css, ['[data-appearance="dark"]']);
const shared = declarations(css, [":root"]);
const appearances: [string, Map<string, string>][] = [
  ["light", light],
  ["dark", dark],
];

type Rgb = [number, number, number];
type Rgba = [number, number, number, number];

// A palette value as a colour: #rrggbb, #rrggbbaa, rgb()/rgba() with numbers, or var() of another palette entry.
function colour(palette: Map<string, string>, value: string): Rgba {
  const ref = /^var\((--[\w-]+)\)$/.exec(value);
  if (ref) return colour(palette, palette.get(ref[1]) ?? "");
  const hex = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(value);
  if (hex) {
    const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16));
    return [r, g, b, hex[2] ? parseInt(hex[2], 16) / 255 : 1];
  }
  const fn = /^rgba?\(([^)]*)\)$/.exec(value);
  if (fn) {
    const [r, g, b, a = 1] = fn[1].split(",").map(Number);
    if ([r, g, b, a].every(Number.isFinite)) return [r, g, b, a];
  }
  throw new Error(`not a colour: "${value}"`);
}

// Source-over compositing in sRGB, as the web view paints.
const over = ([r, g, b, a]: Rgba, [R, G, B]: Rgb): Rgb => [
  r * a + R * (1 - a),
  g * a + G * (1 - a),
  b * a + B * (1 - a),
];

// WCAG 2 relative luminance and contrast ratio.
function luminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// A surface layer: a palette colour, or one mixed with transparent to a share (color-mix(... N%, transparent)).
type Layer = string | [string, number];

// Surfaces as the stylesheets stack them, from the window's own background up.
const surfaces: Record<string, Layer[]> = {
  window: ["--window-bg"],
  sidebar: ["--window-bg", "--sidebar"],
  "sidebar row under the pointer": ["--window-bg", "--sidebar", "--sel-soft"],
  toolbar: ["--window-bg", "--toolbar"],
  content: ["--window-bg", "--content"],
  card: ["--window-bg", "--content", "--card"],
  "card row under the pointer": ["--window-bg", "--content", "--card", "--card-hover"],
  chip: ["--window-bg", "--content", "--card", "--sel-soft"],
  control: ["--window-bg", "--content", "--control"],
  "text field": ["--window-bg", "--content", "--inset"],
  sheet: ["--sheet-bg"],
  "accent chip": ["--window-bg", "--content", "--card", ["--accent", 0.16]],
  "accent-soft button": ["--window-bg", "--content", ["--accent", 0.14]],
  accent: ["--accent"],
  "accent hover": ["--accent-hover"],
  "accent press": ["--accent-press"],
  "selected sidebar row": ["--window-bg", "--sidebar", "--sel-fill"],
};

// The windows are translucent over the desktop, so each ratio is the worst over backdrops from black to white.
const backdrops: Rgb[] = [0, 64, 128, 192, 255].map((g) => [g, g, g]);

function worstContrast(palette: Map<string, string>, text: string, surface: Layer[]): number {
  return Math.min(
    ...backdrops.map((backdrop) => {
      const below = surface.reduce<Rgb>((under, layer) => {
        const [name, share] = typeof layer === "string" ? [layer, 1] : layer;
        const [r, g, b, a] = colour(palette, palette.get(name) ?? "");
        return over([r, g, b, a * share], under);
      }, backdrop);
      return contrast(over(colour(palette, palette.get(text) ?? ""), below), below);
    }),
  );
}

// [text colour, least contrast ratio, surfaces the stylesheets put it on]. Each level is one both palettes hold at
// their worst, over a black or a white desktop:
// - --text-1, the body text: 4.5:1 (the lowest, 6.0, is the dark palette's bare window over a white desktop).
// - --text-2 (secondary labels, captions, icon buttons): 3:1, the level for large text and controls. It reaches 3.3
//   (dark) and 3.6 (light) on the bare window and 3.8 to 4.3 on the light palette's other surfaces: not 4.5:1.
// - --accent-text: 4.5:1 on accent-soft buttons; 3:1 on the smaller accent chips, where the dark palette reaches
//   4.3 over a white desktop.
// - --on-accent (primary buttons, the selected sidebar row, the highlighted menu item): 3:1; the light palette
//   reaches 3.1 on the hover accent and 3.8 on the accent itself.
// --text-3 (placeholders, group captions) and --text-4 (slider tracks) reach no WCAG level (light --text-3 about
// 2.2 to 2.4); only their order below --text-2 is checked.
const neutral = [
  "window",
  "sidebar",
  "sidebar row under the pointer",
  "toolbar",
  "content",
  "card",
  "card row under the pointer",
  "chip",
  "control",
  "text field",
  "sheet",
];
const legibility: [string, number, string[]][] = [
  ["--text-1", 4.5, neutral],
  ["--text-2", 3, neutral],
  ["--accent-text", 4.5, ["accent-soft button"]],
  ["--accent-text", 3, ["accent chip"]],
  ["--on-accent", 3, ["accent", "accent hover", "accent press", "selected sidebar row"]],
];

describe("theme palettes", () => {
  it("defines nothing in one appearance that the other lacks", () => {
    const names = (m: Map<string, string>) => [...m.keys()].sort();
    expect(names(dark)).toEqual(names(light));
  });

  it("declares every custom property the stylesheets use, and no shared token in a palette", () => {
    const used = new Set([...css.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/var\((--[\w-]+)/g)].map((m) => m[1]));
    const declared = new Set([...light.keys(), ...shared.keys()]);
    expect([...used].filter((name) => !declared.has(name))).toEqual([]);
    expect([...shared.keys()].filter((name) => light.has(name))).toEqual([]);
  });

  describe.each(appearances)("%s", (_, palette) => {
    it.each(legibility)("%s reaches %d:1", (text, least, on) => {
      const short = on
        .map((surface) => ({ surface, ratio: worstContrast(palette, text, surfaces[surface]) }))
        .filter(({ ratio }) => ratio < least);
      expect(short).toEqual([]);
    });

    it("orders the neutral text colours by emphasis on every neutral surface", () => {
      const texts = ["--text-1", "--text-2", "--text-3", "--text-4"];
      for (const surface of neutral) {
        const ratios = texts.map((text) => worstContrast(palette, text, surfaces[surface]));
        expect({ surface, ratios }).toEqual({ surface, ratios: [...ratios].sort((a, b) => b - a) });
      }
    });
  });
});
