// The small controls every screen of the main window shares. Each is a real button or field, so it is
// reachable with Tab and works with Enter and Space; the focus ring comes from the style sheet.
import type { MouseEvent, ReactNode } from "react";
import { ChevronsUpDownIcon, PauseIcon, PlayIcon } from "./icons";

/** Where a click happened, for placing a menu next to it; keyboard clicks use the control's own corner. */
export function clickPoint(e: MouseEvent<HTMLElement>): { x: number; y: number } {
  if (e.clientX !== 0 || e.clientY !== 0) return { x: e.clientX, y: e.clientY };
  const box = e.currentTarget.getBoundingClientRect();
  return { x: box.left, y: box.bottom };
}

export interface PickerButtonProps {
  icon?: ReactNode;
  label?: string;
  value: string;
  onPick: (x: number, y: number) => void;
  disabled?: boolean;
  block?: boolean;
  title?: string;
}

export function PickerButton({ icon, label, value, onPick, disabled, block, title }: PickerButtonProps) {
  return (
    <button
      type="button"
      className={`popup${block ? " block" : ""}`}
      disabled={disabled}
      title={title}
      aria-haspopup="menu"
      onClick={(e) => {
        if (disabled) return;
        const { x, y } = clickPoint(e);
        onPick(x, y);
      }}
    >
      {icon}
      {label && <span className="popup-label">{label}</span>}
      <span className="popup-value">{value}</span>
      <ChevronsUpDownIcon size={12} />
    </button>
  );
}

export interface SwitchProps {
  on: boolean;
  onToggle: () => void;
  disabled?: boolean;
  label: string;
}

export function Switch({ on, onToggle, disabled, label }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className={`switch${on ? " on" : ""}`}
      disabled={disabled}
      onClick={(e) => {
        e.stopPropagation();
        if (!disabled) onToggle();
      }}
    />
  );
}

export type SegmentOption = string | { value: string; label: string };

export interface SegmentedProps {
  options: readonly SegmentOption[];
  value: string;
  onChange: (value: string) => void;
  pill?: boolean;
  label?: string;
}

export function Segmented({ options, value, onChange, pill, label }: SegmentedProps) {
  return (
    <div className={`seg${pill ? " pill" : ""}`} role="group" aria-label={label}>
      {options.map((o) => {
        const v = typeof o === "string" ? o : o.value;
        const text = typeof o === "string" ? o : o.label;
        return (
          <button key={v} type="button" aria-pressed={v === value} onClick={() => onChange(v)}>
            {text}
          </button>
        );
      })}
    </div>
  );
}

export interface SettingsRowProps {
  icon?: ReactNode;
  label: string;
  sub?: string;
  children?: ReactNode;
  onClick?: () => void;
  last?: boolean;
}

export function SettingsRow({ icon, label, sub, children, onClick, last }: SettingsRowProps) {
  return (
    <div className={`inset-row settings-row${onClick ? " click" : ""}${last ? " last" : ""}`} onClick={onClick}>
      {icon && <span className="settings-row-icon">{icon}</span>}
      <div className="settings-row-text">
        <div className="settings-row-label">{label}</div>
        {sub && <div className="settings-row-sub">{sub}</div>}
      </div>
      <div className="settings-row-trail">{children}</div>
    </div>
  );
}

export function Spinner({ size = 16 }: { size?: number }) {
  return (
    <svg className="spinner" width={size} height={size} viewBox="0 0 24 24" aria-hidden="true">
      <circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" strokeWidth="2.5" strokeDasharray="42 18" />
    </svg>
  );
}

export function ProgressBar({ value, neutral }: { value: number; neutral?: boolean }) {
  const pct = Math.max(0, Math.min(1, Number.isFinite(value) ? value : 0)) * 100;
  return (
    <div className="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(pct)}>
      <div className={`progress-fill${neutral ? " neutral" : ""}`} style={{ width: `${pct}%` }} />
    </div>
  );
}

/** The round play button of the players, showing Pause while the audio plays. */
export function PlayPauseButton({
  playing,
  onPlay,
  onPause,
}: {
  playing: boolean;
  onPlay: () => void;
  onPause: () => void;
}) {
  return (
    <button
      type="button"
      className="btn primary icon round"
      aria-label={playing ? "Pause" : "Play"}
      onClick={playing ? onPause : onPlay}
    >
      {playing ? <PauseIcon size={14} /> : <PlayIcon size={14} />}
    </button>
  );
}
