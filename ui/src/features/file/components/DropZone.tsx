// The empty File screen: a drop zone that opens the file dialog on a click or a drop.
import { useState } from "react";
import { FileIcon } from "../../../components/icons";

export function DropZone({ onBrowse }: { onBrowse: () => void }) {
  const [over, setOver] = useState(false);
  return (
    <div className="ov-pad">
      <button
        type="button"
        className={`drop-zone${over ? " over" : ""}`}
        onClick={onBrowse}
        onDragOver={(e) => {
          e.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          // The drop only opens the dialog; its content is never read.
          e.preventDefault();
          setOver(false);
          onBrowse();
        }}
      >
        <FileIcon size={28} />
        <span className="drop-title">Drop audio or video here</span>
        <span className="drop-sub">or click to browse · MP3, WAV, M4A, MP4, MOV, FLAC</span>
        <span className="drop-chips">
          {["MP3", "WAV", "M4A", "MP4", "FLAC"].map((c) => (
            <span key={c} className="chip">
              {c}
            </span>
          ))}
        </span>
      </button>
    </div>
  );
}
