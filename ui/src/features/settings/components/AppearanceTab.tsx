// Appearance: the palette and the accent colour.
import { useAppPreferences, type Theme } from "../../../stores/appPreferences";
import { SettingsRow } from "../../../components/controls";
import { SunIcon } from "../../../components/icons";

export const ACCENTS: readonly { id: string; colour: string }[] = [
  { id: "default", colour: "#319093" },
  { id: "rose", colour: "#e98a7d" },
  { id: "sage", colour: "#79c2a0" },
  { id: "sky", colour: "#74aee0" },
  { id: "lavender", colour: "#a79ae0" },
  { id: "stone", colour: "#a8a29b" },
  { id: "ocean", colour: "#0a84ff" },
  { id: "teal", colour: "#1ab7c9" },
  { id: "violet", colour: "#7c5cff" },
  { id: "pink", colour: "#ff4f8b" },
  { id: "red", colour: "#ff3b30" },
  { id: "green", colour: "#34c759" },
];

// "Auto" has no palette of its own: it writes the light one, so its card is never the chosen one.
const THEMES: readonly { id: string; label: string; writes: Theme }[] = [
  { id: "light", label: "Light", writes: "light" },
  { id: "dark", label: "Dark", writes: "dark" },
  { id: "auto", label: "Auto", writes: "light" },
];

export function AppearanceTab() {
  const theme = useAppPreferences((s) => s.theme);
  const setTheme = useAppPreferences((s) => s.setTheme);
  const accent = useAppPreferences((s) => s.accent);
  const setAccent = useAppPreferences((s) => s.setAccent);
  return (
    <>
      <h3 className="set-group-h">Appearance</h3>
      <div className="theme-cards">
        {THEMES.map((t) => (
          <button
            key={t.id}
            type="button"
            className={`theme-card${theme === t.id ? " chosen" : ""}`}
            aria-pressed={theme === t.id}
            onClick={() => setTheme(t.writes)}
          >
            <span className={`theme-preview ${t.id}`} />
            <span className="theme-label">{t.label}</span>
          </button>
        ))}
      </div>
      <div className="inset-list set-gap">
        <SettingsRow icon={<SunIcon />} label="Accent color">
          <div className="swatches">
            {ACCENTS.map((a) => {
              const chosen = a.id === "default" ? accent === "default" : accent === a.colour;
              return (
                <button
                  key={a.id}
                  type="button"
                  className={`swatch${chosen ? " chosen" : ""}`}
                  aria-label={a.id}
                  aria-pressed={chosen}
                  style={{
                    background: a.colour,
                    ...(chosen ? { boxShadow: `0 0 0 2px var(--sheet-bg), 0 0 0 4px ${a.colour}` } : {}),
                  }}
                  onClick={() => setAccent(a.id === "default" ? "default" : a.colour)}
                />
              );
            })}
          </div>
        </SettingsRow>
      </div>
    </>
  );
}
