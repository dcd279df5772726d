// What each choice menu lists and what choosing an entry writes.
import {
  BEAM_CHOICES,
  COPY_CHOICES,
  deviceMenu,
  EMBEDDING_LABELS,
  EXPORT_FORMATS,
  HISTORY_FILTERS,
  INTERFACE_LANGUAGES,
  MAX_BUFFER_CHOICES,
  MAX_SPEAKER_CHOICES,
  MENU_WRITES,
  MODEL_MENU_FOOTER,
  MODEL_MENU_TITLE,
  modelMenu,
  modelMenuDetail,
  SEGMENTATION_LABELS,
  SUMMARY_FORMATS,
  TRANSLATION_PROVIDERS,
  type MenuType,
} from "../../../catalogs/options";
import type { SpeechModelRecord } from "../../../catalogs/speechModels";
import { languageChoices } from "../../../i18n/languages";
import type { AppPreferences } from "../../../stores/appPreferences";
import type { UiPreferences } from "../../../stores/uiPreferences";

export interface MenuEntry {
  key: string;
  label: string;
  sub?: string;
  value: string;
}

export interface MenuFooter {
  label: string;
  action: () => void;
}

export interface Menu {
  title?: string;
  entries: MenuEntry[];
  selected: string | null;
  footer?: MenuFooter;
  choose: (entry: MenuEntry) => void;
}

export interface MenuContext {
  app: AppPreferences;
  ui: UiPreferences;
  desktop: boolean;
  microphones: readonly string[];
  systemSources: readonly string[];
  closeMenu: () => void;
}

const plain = (labels: readonly string[]): MenuEntry[] => labels.map((l) => ({ key: l, label: l, value: l }));

function listOf(type: MenuType, c: MenuContext): readonly string[] {
  switch (type) {
    case "lang":
      return languageChoices("spoken", c.app.recentLangs);
    case "target":
      return languageChoices("target", c.app.recentLangs);
    case "tprov":
      return TRANSLATION_PROVIDERS;
    case "mic":
      return c.microphones;
    case "sys":
      return c.systemSources;
    case "device":
      return deviceMenu(
        c.app.gpuDevices.map((g) => g.name),
        c.ui.detectedGpu,
      );
    case "maxbuf":
      return MAX_BUFFER_CHOICES;
    case "fmt":
      return EXPORT_FORMATS;
    case "uilang":
      return INTERFACE_LANGUAGES;
    case "summary":
      return SUMMARY_FORMATS;
    case "histfilter":
      return HISTORY_FILTERS;
    case "seg":
      return SEGMENTATION_LABELS;
    case "emb":
      return EMBEDDING_LABELS;
    case "maxsp":
      return MAX_SPEAKER_CHOICES;
    case "beam":
      return BEAM_CHOICES;
    case "copy":
      return COPY_CHOICES;
    case "model":
      return [];
  }
}

/** The menu of `type` in the current state. */
export function buildMenu(type: MenuType, c: MenuContext): Menu {
  if (type === "model") {
    const models: SpeechModelRecord[] = modelMenu(c.desktop, c.app.readyModels);
    return {
      title: MODEL_MENU_TITLE,
      entries: models.map((m) => ({ key: m.id, label: m.name, sub: modelMenuDetail(m), value: m.id })),
      selected: c.app.model.id,
      footer: {
        label: MODEL_MENU_FOOTER,
        action: () => {
          c.closeMenu();
          c.app.openSettings("models");
        },
      },
      choose: (entry) => {
        const model = models.find((m) => m.id === entry.value);
        if (model) c.app.setModel(model);
      },
    };
  }
  const write = MENU_WRITES[type];
  let current: unknown = null;
  if (write?.store === "app") current = c.app[write.field as keyof AppPreferences];
  if (write?.store === "ui") current = c.ui[write.field as keyof UiPreferences];
  const selected = typeof current === "string" ? current : null;
  return {
    entries: plain(listOf(type, c)),
    selected,
    choose: (entry) => {
      if (!write) return;
      if (write.store === "app") c.app.setField(write.field as "language", entry.value);
      else c.ui.set(write.field as "exportFormat", entry.value);
    },
  };
}

/** A popover's top-left corner so that it stays 10 px inside `bounds`, opening upwards near the bottom. */
export function placeMenu(
  click: { x: number; y: number },
  size: { width: number; height: number },
  bounds: { left: number; top: number; right: number; bottom: number },
): { left: number; top: number } {
  const margin = 10;
  let left = click.x;
  let top = click.y;
  if (left + size.width > bounds.right - margin) left = bounds.right - margin - size.width;
  if (left < bounds.left + margin) left = bounds.left + margin;
  if (top + size.height > bounds.bottom - margin) top = Math.max(bounds.top + margin, click.y - size.height);
  if (top < bounds.top + margin) top = bounds.top + margin;
  return { left, top };
}
