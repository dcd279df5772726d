// A scrolling list that draws only the items in view (and a few around them); items have fixed heights.
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";

export interface VirtualListProps<T> {
  items: readonly T[];
  /** The offsets are worked out again only when `items` or this function changes: keep it stable. */
  heightOf: (item: T) => number;
  keyOf: (item: T) => string;
  render: (item: T) => ReactNode;
  className?: string;
  label?: string;
  /** Extra pixels drawn above and below the visible part. */
  overscan?: number;
}

/** The first item index and the end index of the items that meet [top, bottom), given their offsets. */
export function visibleRange(offsets: readonly number[], total: number, top: number, bottom: number): [number, number] {
  // offsets[i] is the top of item i; offsets[n] = total.
  const n = offsets.length - 1;
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= top) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < n && offsets[end] < Math.min(bottom, total)) end++;
  return [lo, end];
}

export function VirtualList<T>({
  items,
  heightOf,
  keyOf,
  render,
  className,
  label,
  overscan = 400,
}: VirtualListProps<T>) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  // Not on every scroll: a long list makes this the bulk of a render.
  const offsets = useMemo(() => {
    const at = new Array<number>(items.length + 1);
    at[0] = 0;
    for (let i = 0; i < items.length; i++) at[i + 1] = at[i] + heightOf(items[i]);
    return at;
  }, [items, heightOf]);
  const total = offsets[items.length];
  // Before the first layout (or without one, as in tests) a window's height is assumed.
  const height = view.height > 0 ? view.height : 900;
  const [from, to] = visibleRange(offsets, total, Math.max(0, view.top - overscan), view.top + height + overscan);

  return (
    <div
      ref={box}
      className={`vlist${className ? ` ${className}` : ""}`}
      role="list"
      aria-label={label}
      onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}
    >
      <div className="vlist-inner" style={{ height: total, position: "relative" }}>
        {items.slice(from, to).map((item, i) => (
          <div
            key={keyOf(item)}
            role="listitem"
            className="vlist-item"
            style={{
              position: "absolute",
              top: offsets[from + i],
              left: 0,
              right: 0,
              height: offsets[from + i + 1] - offsets[from + i],
            }}
          >
            {render(item)}
          </div>
        ))}
      </div>
    </div>
  );
}
