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

// [variable, light, dark]
const palette: [string, string, string][] = [
  ["--accent", "#319093", "#3aa7aa"],
  ["--accent-text", "#21666f", "#5fbabd"],
  ["--accent-hover", "#38a1a4", "#45b3b6"],
  ["--accent-press", "#2b8083", "#2f9295"],
  ["--on-accent", "#ffffff", "#04211f"],
  ["--window-bg", "rgba(238, 238, 241, .78)", "rgba(28, 28, 30, .72)"],
  ["--sidebar", "rgba(246, 245, 247, .62)", "rgba(38, 38, 41, .52)"],
  ["--toolbar", "rgba(247, 247, 249, .72)", "rgba(44, 44, 47, .62)"],
  ["--content", "rgba(252, 252, 253, .8)", "rgba(30, 30, 32, .74)"],
  ["--card", "rgba(255, 255, 255, .72)", "rgba(60, 60, 64, .42)"],
  ["--card-hover", "rgba(255, 255, 255, .92)", "rgba(72, 72, 76, .55)"],
  ["--card-solid", "#ffffff", "#2c2c2e"],
  ["--inset", "rgba(0, 0, 0, .045)", "rgba(0, 0, 0, .26)"],
  ["--inset-hover", "rgba(0, 0, 0, .065)", "rgba(0, 0, 0, .34)"],
  ["--control", "rgba(255, 255, 255, .55)", "rgba(255, 255, 255, .12)"],
  [
    "--control-shadow",
    "0 1px 2.5px rgba(0,0,0,.1), 0 0 0 .5px rgba(0,0,0,.05), inset 0 1px 0 rgba(255,255,255,.85), inset 0 -1px 1px rgba(0,0,0,.03)",
    "0 1px 2px rgba(0,0,0,.3), 0 0 0 .5px rgba(0,0,0,.25), inset 0 .8px 0 rgba(255,255,255,.18), inset 0 -1px 1px rgba(0,0,0,.12)",
  ],
  [
    "--glass-rim",
    "inset 0 .8px 0 rgba(255,255,255,.8), inset 0 0 0 .5px rgba(255,255,255,.25)",
    "inset 0 .8px 0 rgba(255,255,255,.16), inset 0 0 0 .5px rgba(255,255,255,.08)",
  ],
  ["--hairline", "rgba(0, 0, 0, .085)", "rgba(255, 255, 255, .1)"],
  ["--hairline-strong", "rgba(0, 0, 0, .14)", "rgba(255, 255, 255, .16)"],
  ["--text-1", "rgba(0, 0, 0, .85)", "rgba(255, 255, 255, .92)"],
  ["--text-2", "rgba(0, 0, 0, .52)", "rgba(255, 255, 255, .55)"],
  ["--text-3", "rgba(0, 0, 0, .34)", "rgba(255, 255, 255, .36)"],
  ["--text-4", "rgba(0, 0, 0, .2)", "rgba(255, 255, 255, .22)"],
  ["--sel-fill", "var(--accent)", "var(--accent)"],
  ["--sel-soft", "rgba(0, 0, 0, .06)", "rgba(255, 255, 255, .08)"],
  [
    "--shadow-window",
    "0 0 0 .5px rgba(0,0,0,.1), 0 22px 70px -12px rgba(0,0,0,.34), 0 8px 22px -10px rgba(0,0,0,.22)",
    "0 0 0 .5px rgba(0,0,0,.6), 0 30px 80px -10px rgba(0,0,0,.72), 0 10px 30px -8px rgba(0,0,0,.5)",
  ],
  [
    "--shadow-card",
    "0 1px 3px rgba(0,0,0,.06), 0 0 0 .5px rgba(0,0,0,.05)",
    "0 1px 2px rgba(0,0,0,.3), 0 0 0 .5px rgba(255,255,255,.04)",
  ],
  [
    "--shadow-pop",
    "0 0 0 .5px rgba(0,0,0,.1), 0 12px 40px -6px rgba(0,0,0,.3)",
    "0 0 0 .5px rgba(0,0,0,.55), 0 16px 50px -6px rgba(0,0,0,.7)",
  ],
  ["--waveform", "#319093", "#3aa7aa"],
  ["--waveform-dim", "rgba(0,0,0,.16)", "rgba(255,255,255,.14)"],
  ["--focus-ring", "rgba(49, 144, 147, .45)", "rgba(58, 167, 170, .5)"],
  ["--sheet-bg", "rgba(243, 243, 246, .94)", "rgba(38, 38, 41, .95)"],
];

describe("theme palettes", () => {
  it.each(palette)("%s is defined for both appearances", (name, lightValue, darkValue) => {
    expect(light.get(name)).toBe(lightValue);
    expect(dark.get(name)).toBe(darkValue);
  });

  it("defines nothing in one appearance that the other lacks", () => {
    const names = (m: Map<string, string>) => [...m.keys()].sort();
    expect(names(dark)).toEqual(names(light));
    expect(names(light)).toEqual(palette.map(([n]) => n).sort());
  });
});
