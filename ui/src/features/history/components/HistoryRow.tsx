// One saved transcript in the history list.
import type { ComponentType } from "react";
import { sourceBadge, type BadgeIcon } from "../../../catalogs/options";
import type { HistoryEntry } from "../../../backend";
import { clockTime } from "../../../components/time";
import {
  ChevronRightIcon,
  FileIcon,
  KeyboardIcon,
  LinkIcon,
  LiveIcon,
  MicIcon,
  PencilIcon,
  StarIcon,
  TrashIcon,
  type IconProps,
} from "../../../components/icons";
import { speakerCountOf } from "../api/rows";

const SOURCE_ICONS: Record<BadgeIcon, ComponentType<IconProps>> = {
  live: LiveIcon,
  microphone: MicIcon,
  document: FileIcon,
  link: LinkIcon,
  keyboard: KeyboardIcon,
};

export interface HistoryRowProps {
  entry: HistoryEntry;
  onOpen: () => void;
  onFavorite: () => void;
  onRename: () => void;
  onDelete: () => void;
}

export function HistoryRow({ entry, onOpen, onFavorite, onRename, onDelete }: HistoryRowProps) {
  const badge = sourceBadge(entry.source);
  const Icon = SOURCE_ICONS[badge.icon];
  const speakers = speakerCountOf(entry);
  const title = String(entry.title ?? "");
  return (
    <div className="hist-row" onClick={onOpen}>
      <span className={`hist-icon tone-${badge.tone}`}>
        <Icon size={16} />
      </span>
      <div className="hist-main">
        <button
          type="button"
          className="hist-title"
          onClick={(e) => {
            e.stopPropagation();
            onOpen();
          }}
        >
          <span className="hist-title-text">{title}</span>
          {entry.favorite && <StarIcon size={12} className="hist-fav-mark" />}
        </button>
        <div className="hist-chips">
          <span className={`chip ${badge.tone}`}>{badge.label}</span>
          <span className="chip green">{`${entry.segmentCount} segment${entry.segmentCount === 1 ? "" : "s"}`}</span>
          {entry.translated && <span className="chip accent">Translated</span>}
          {entry.summarized && <span className="chip purple">Summary</span>}
        </div>
      </div>
      <div className="hist-meta">
        <div className="hist-duration">{clockTime(entry.durationSecs)}</div>
        <div className="hist-lang">{(entry.language || "Auto") + (speakers > 1 ? ` · ${speakers} spk` : "")}</div>
      </div>
      <div className="hist-actions" onClick={(e) => e.stopPropagation()}>
        <button
          type="button"
          className={`btn ghost icon${entry.favorite ? " fav-on" : ""}`}
          aria-label={`Favorite ${title}`}
          aria-pressed={entry.favorite}
          title="Favorite"
          onClick={onFavorite}
        >
          <StarIcon size={14} />
        </button>
        <button
          type="button"
          className="btn ghost icon"
          aria-label={`Rename ${title}`}
          title="Rename"
          onClick={onRename}
        >
          <PencilIcon size={14} />
        </button>
        <button
          type="button"
          className="btn ghost icon danger"
          aria-label={`Delete ${title}`}
          title="Delete"
          onClick={onDelete}
        >
          <TrashIcon size={14} />
        </button>
      </div>
      <ChevronRightIcon size={14} className="hist-chevron" />
    </div>
  );
}
