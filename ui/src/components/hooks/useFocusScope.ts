// Keyboard focus for everything that opens over the window: menus, dialogs and the Settings sheet. While open, a
// scope takes the focus in and Escape closes it; a modal scope also keeps Tab and Shift+Tab cycling inside it and
// pulls back a focus that lands behind it. On closing, the focus goes back to the control that had it before.
//
// Tab is moved by hand rather than left to the browser with the page behind made inert: so it cycles inside the
// scope whatever the web view does past the page's last control.
import { useEffect, useLayoutEffect, useRef, type MouseEvent, type RefObject } from "react";

interface Scope {
  el: HTMLElement;
  modal: boolean;
  escape: () => void;
}

// Open scopes, oldest first: the newest one answers the keys.
const open: Scope[] = [];

const FOCUSABLE =
  'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable]:not([contenteditable="false"])';

/** The controls inside `el` that Tab stops at, in document order. */
function tabStops(el: HTMLElement): HTMLElement[] {
  return [...el.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (c) =>
      c.tabIndex >= 0 &&
      !c.matches(":disabled") &&
      !(c instanceof HTMLInputElement && c.type === "hidden") &&
      !c.closest("[inert]") &&
      // Not drawn (display: none, visibility: hidden): the browser cannot focus it. Without layout (tests) all are.
      (typeof c.checkVisibility !== "function" || c.checkVisibility({ visibilityProperty: true })),
  );
}

function focusInto(el: HTMLElement, last = false) {
  const stops = tabStops(el);
  (last ? stops.at(-1) : stops[0])?.focus();
  if (!el.contains(document.activeElement)) el.focus();
}

/** The next stop from the focused element, wrapping at both ends; from outside the scope, its first or last. */
function step(el: HTMLElement, back: boolean) {
  const stops = tabStops(el);
  const at = document.activeElement;
  if (!at || !el.contains(at) || stops.length === 0) return focusInto(el, back);
  const after = (c: HTMLElement) => (at.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  const next = back ? [...stops].reverse().find((c) => c !== at && !after(c)) : stops.find((c) => c !== at && after(c));
  (next ?? (back ? stops.at(-1) : stops[0]))?.focus();
}

function onKeyDown(e: KeyboardEvent) {
  const top = open.at(-1);
  if (!top || e.defaultPrevented || e.isComposing) return;
  // A menu that is not modal answers only while the focus is in it.
  if (!top.modal && !top.el.contains(document.activeElement)) return;
  if (e.key === "Escape") {
    e.preventDefault();
    top.escape();
  } else if (e.key === "Tab" && top.modal && !e.altKey && !e.ctrlKey && !e.metaKey) {
    e.preventDefault();
    step(top.el, e.shiftKey);
  }
}

// A focus that reaches the page behind the newest modal scope (a click on it, a script) goes back inside.
function onFocusIn(e: FocusEvent) {
  const modal = newestModal();
  if (modal < 0) return;
  const target = e.target as Node;
  if (open.slice(modal).some((s) => s.el.contains(target))) return;
  focusInto(open[modal].el);
}

function newestModal(): number {
  for (let i = open.length - 1; i >= 0; i--) if (open[i].modal) return i;
  return -1;
}

function enter(scope: Scope) {
  if (open.length === 0) {
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("focusin", onFocusIn);
  }
  open.push(scope);
}

function leave(scope: Scope) {
  open.splice(open.indexOf(scope), 1);
  if (open.length === 0) {
    document.removeEventListener("keydown", onKeyDown);
    document.removeEventListener("focusin", onFocusIn);
  }
}

export interface FocusScopeOptions {
  /** Closes the scope: called on Escape. */
  onEscape: () => void;
  /** The element is shown (for an element that is not always drawn); true by default. */
  open?: boolean;
  /** Tab stays inside and the page behind cannot take the focus; true by default. */
  modal?: boolean;
}

/**
 * Makes the element of `ref` a focus scope while it is open. Components that want the focus on a particular
 * control move it there in their own effect; the scope only makes sure it starts inside.
 */
export function useFocusScope(ref: RefObject<HTMLElement | null>, options: FocusScopeOptions) {
  const { onEscape, open: shown = true, modal = true } = options;
  const escape = useRef(onEscape);
  useEffect(() => {
    escape.current = onEscape;
  });
  // A layout effect: the opener is read before anything inside moves the focus, and given back as the scope
  // closes, before a scope opened in the same step (a menu entry that opens the sheet) reads its own opener.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!shown || !el) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const scope: Scope = { el, modal, escape: () => escape.current() };
    enter(scope);
    if (!el.contains(document.activeElement)) focusInto(el);
    return () => {
      leave(scope);
      const now = document.activeElement;
      // Only a focus that went with the scope, or was lost, goes back: one the user moved elsewhere stays.
      const lost = !now || now === document.body || !now.isConnected || el.contains(now);
      if (!lost) return;
      if (opener?.isConnected && !el.contains(opener)) opener.focus();
      // The opener went with what it acted on (a deleted row): the focus stays in the scope below, if any.
      const below = newestModal();
      const at = document.activeElement;
      if (below >= 0 && (!open[below].el.contains(at) || el.contains(at))) focusInto(open[below].el);
    };
  }, [ref, shown, modal]);
}

/**
 * The mouse-down handler of the layer around a scope: a press on the layer itself closes the scope. Its default is
 * stopped, so that the press does not take the focus away before it goes back to the opener.
 */
export function closeOnBackdrop(close: () => void) {
  return (e: MouseEvent<HTMLElement>) => {
    if (e.target !== e.currentTarget) return;
    e.preventDefault();
    close();
  };
}
