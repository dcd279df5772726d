// A position slider: a press sets the value from the pointer and keeps following it until the button is let go
// anywhere in the window; the arrow keys move it by a step.
import { useRef } from "react";

export interface SliderProps {
  value: number;
  onChange: (fraction: number) => void;
  label: string;
  step?: number;
  gray?: boolean;
}

export function Slider({ value, onChange, label, step = 0.05, gray }: SliderProps) {
  const track = useRef<HTMLDivElement>(null);
  const fractionAt = (clientX: number) => {
    const box = track.current?.getBoundingClientRect();
    if (!box || box.width <= 0) return 0;
    return Math.max(0, Math.min(1, (clientX - box.left) / box.width));
  };
  const pct = `${Math.max(0, Math.min(1, value)) * 100}%`;
  return (
    <div
      ref={track}
      className={`pslider${gray ? " gray" : ""}`}
      role="slider"
      tabIndex={0}
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(value * 100)}
      onMouseDown={(e) => {
        e.preventDefault();
        onChange(fractionAt(e.clientX));
        const move = (m: MouseEvent) => onChange(fractionAt(m.clientX));
        const up = () => {
          window.removeEventListener("mousemove", move);
          window.removeEventListener("mouseup", up);
        };
        window.addEventListener("mousemove", move);
        window.addEventListener("mouseup", up);
      }}
      onKeyDown={(e) => {
        if (e.key === "ArrowRight" || e.key === "ArrowUp") onChange(Math.min(1, value + step));
        else if (e.key === "ArrowLeft" || e.key === "ArrowDown") onChange(Math.max(0, value - step));
        else if (e.key === "Home") onChange(0);
        else if (e.key === "End") onChange(1);
        else return;
        e.preventDefault();
      }}
    >
      <div className="pslider-track" />
      <div className="pslider-fill" style={{ width: pct }} />
      <div className="pslider-knob" style={{ left: pct }} />
    </div>
  );
}
