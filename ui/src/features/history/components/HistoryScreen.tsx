// The library of saved transcripts: search, the favourites filter, Today and Earlier, and the row actions.
import { useMemo, useState } from "react";
import {
  deleteTranscript,
  messageOf,
  renameTranscript,
  toggleFavorite,
  type HistoryEntry,
  type TranscriptRecord,
} from "../../../backend";
import { now } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useMenu } from "../../../stores/menu";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { PickerButton } from "../../../components/controls";
import { ConfirmDialog, PromptDialog } from "../../../components/Dialog";
import { FilterIcon, SearchIcon } from "../../../components/icons";
import { VirtualList } from "../../../components/VirtualList";
import { entryOf, listItems, type ListItem } from "../api/rows";
import { useHistoryList } from "../hooks/useHistoryList";
import { HistoryRow } from "./HistoryRow";

const ROW_HEIGHT = 68;
const HEADING_HEIGHT = 34;
const SPACED_HEADING_HEIGHT = 50;

const heightOf = (item: ListItem) =>
  item.kind === "row" ? ROW_HEIGHT : item.spaced ? SPACED_HEADING_HEIGHT : HEADING_HEIGHT;
const keyOf = (item: ListItem) => item.key;

type Asking = { kind: "rename" | "delete"; entry: HistoryEntry } | null;

export function HistoryScreen() {
  const [search, setSearch] = useState("");
  const histFilter = useUiPreferences((s) => s.histFilter);
  const openMenu = useMenu((s) => s.openMenu);
  const { key, rows, setRows, loading, error, setError } = useHistoryList(search, histFilter === "Favorites");
  const [asking, setAsking] = useState<Asking>(null);
  // Worked out per loaded list, not per render: a keystroke renders the screen again before its list arrives.
  const items = useMemo(() => listItems(rows, now()), [rows]);

  const replace = (record: TranscriptRecord) =>
    setRows((list) => list.map((r) => (r.id === record.id ? entryOf(record) : r)));
  const failed = (failure: unknown) => setError(messageOf(failure));

  const open = (e: HistoryEntry) => {
    const app = useAppPreferences.getState();
    app.setActiveTranscriptId(e.id);
    app.setTranslate(e.translated ?? false);
    app.setDiarize(Boolean(e.diarized) || (e.speakerCount ?? 1) > 1);
    app.setScreen("transcript");
  };

  let body;
  if (loading) body = <p className="empty-note">Loading history…</p>;
  else if (error !== null) body = <p className="empty-note error-text">{`Could not load history: ${error}`}</p>;
  else if (rows.length === 0)
    body = <p className="empty-note">{search !== "" ? `No transcripts match “${search}”.` : "No transcripts yet."}</p>;
  else
    body = (
      <VirtualList<ListItem>
        // A new list gets a new box: the engine draws a fresh one faster than it resizes a tall one in place.
        key={key}
        className="hist-list"
        label="Saved transcripts"
        items={items}
        keyOf={keyOf}
        heightOf={heightOf}
        render={(item) =>
          item.kind === "heading" ? (
            <h2 className={`hist-group${item.spaced ? " spaced" : ""}`}>{item.label}</h2>
          ) : (
            <HistoryRow
              entry={item.entry}
              onOpen={() => open(item.entry)}
              onFavorite={() => void toggleFavorite(item.entry.id).then(replace, failed)}
              onRename={() => setAsking({ kind: "rename", entry: item.entry })}
              onDelete={() => setAsking({ kind: "delete", entry: item.entry })}
            />
          )
        }
      />
    );

  return (
    <div className="hist-screen">
      <div className="hist-top">
        <label className="search-field">
          <SearchIcon size={14} />
          <input
            className="field"
            type="search"
            placeholder="Search transcripts"
            aria-label="Search transcripts"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </label>
        <PickerButton
          icon={<FilterIcon size={13} />}
          value={histFilter}
          title="Filter"
          onPick={(x, y) => openMenu("histfilter", x, y)}
        />
      </div>
      {body}
      {asking?.kind === "rename" && (
        <PromptDialog
          title="Rename transcript"
          initial={asking.entry.title}
          onAnswer={(answer) => {
            const id = asking.entry.id;
            setAsking(null);
            const title = answer?.trim();
            if (title) void renameTranscript(id, title).then(replace, failed);
          }}
        />
      )}
      {asking?.kind === "delete" && (
        <ConfirmDialog
          message={`Delete “${asking.entry.title}”?`}
          onAnswer={(yes) => {
            const id = asking.entry.id;
            setAsking(null);
            if (yes) void deleteTranscript(id).then(() => setRows((list) => list.filter((r) => r.id !== id)), failed);
          }}
        />
      )}
    </div>
  );
}
