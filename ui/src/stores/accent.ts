// The accent colour as style properties of the main window's root element. "default" (or empty) sets none,
// so the style sheet's own values apply.

export const ACCENT_PROPERTIES = [
  "--accent",
  "--accent-hover",
  "--accent-press",
  "--accent-text",
  "--waveform",
  "--focus-ring",
] as const;

export function accentProperties(accent: string): Record<(typeof ACCENT_PROPERTIES)[number], string> | null {
  if (accent === "" || accent === "default") return null;
  const c = accent;
  return {
    "--accent": c,
    "--accent-hover": `color-mix(in srgb, ${c} 88%, white)`,
    "--accent-press": `color-mix(in srgb, ${c} 88%, black)`,
    "--accent-text": `color-mix(in srgb, ${c} 68%, var(--text-1) 32%)`,
    "--waveform": c,
    "--focus-ring": `color-mix(in srgb, ${c} 45%, transparent)`,
  };
}

/** Sets the accent's properties on `root`, or removes them for "default". */
export function applyAccent(accent: string, root: HTMLElement): void {
  const props = accentProperties(accent);
  for (const name of ACCENT_PROPERTIES) {
    if (props) root.style.setProperty(name, props[name]);
    else root.style.removeProperty(name);
  }
}
