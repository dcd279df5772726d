// The window module: the application's windows by label. Positions and sizes are physical pixels.
import { currentWindowLabel, invoke, listen, type UnlistenFn } from "./bridge";

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}
export type Theme = "light" | "dark";

/** A position to move a window to: physical pixels, or logical ones scaled by the window's factor. */
export type Position = { Physical: PhysicalPosition } | { Logical: PhysicalPosition };
export const physical = (x: number, y: number): Position => ({ Physical: { x, y } });
export const logical = (x: number, y: number): Position => ({ Logical: { x, y } });

/** The event a window's own page receives when the user (or `close`) asks to close it while it listens. */
export const CLOSE_REQUESTED_EVENT = "window:close-requested";

export class CloseRequestedEvent {
  private prevented = false;
  preventDefault(): void {
    this.prevented = true;
  }
  isPreventDefault(): boolean {
    return this.prevented;
  }
}

export class AppWindow {
  constructor(readonly label: string) {}

  private call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label, ...args });
  }

  scaleFactor = () => this.call<number>("scale_factor");
  innerPosition = () => this.call<PhysicalPosition>("inner_position");
  outerPosition = () => this.call<PhysicalPosition>("outer_position");
  innerSize = () => this.call<PhysicalSize>("inner_size");
  outerSize = () => this.call<PhysicalSize>("outer_size");
  isVisible = () => this.call<boolean>("is_visible");
  isFocused = () => this.call<boolean>("is_focused");
  isMaximized = () => this.call<boolean>("is_maximized");
  isMinimized = () => this.call<boolean>("is_minimized");
  isFullscreen = () => this.call<boolean>("is_fullscreen");
  isAlwaysOnTop = () => this.call<boolean>("is_always_on_top");
  title = () => this.call<string>("title");
  theme = () => this.call<Theme | null>("theme");
  currentMonitor = () => this.call<Monitor | null>("current_monitor");

  show = () => this.call<void>("show");
  hide = () => this.call<void>("hide");
  setFocus = () => this.call<void>("set_focus");
  maximize = () => this.call<void>("maximize");
  unmaximize = () => this.call<void>("unmaximize");
  toggleMaximize = () => this.call<void>("toggle_maximize");
  minimize = () => this.call<void>("minimize");
  unminimize = () => this.call<void>("unminimize");
  startDragging = () => this.call<void>("start_dragging");
  /** Asks to close: a page that listens with `onCloseRequested` decides. */
  close = () => this.call<void>("close");
  /** Closes without asking the page. */
  destroy = () => this.call<void>("destroy");
  setAlwaysOnTop = (value: boolean) => this.call<void>("set_always_on_top", { value });
  setIgnoreCursorEvents = (value: boolean) => this.call<void>("set_ignore_cursor_events", { value });
  setPosition = (value: Position) => this.call<void>("set_position", { value });

  /**
   * Intercepts this window's close requests (only the window's own page may). The handler may call
   * `preventDefault()`; otherwise the window is destroyed once it returns.
   */
  async onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    const onRequest = async () => {
      const event = new CloseRequestedEvent();
      await handler(event);
      if (!event.isPreventDefault()) await this.destroy();
    };
    const stopEvents = await listen(CLOSE_REQUESTED_EVENT, () => void onRequest());
    const eventId = await invoke<number>("plugin:event|listen", {
      event: CLOSE_REQUESTED_EVENT,
      target: { kind: "Window", label: this.label },
      handler: 0,
    });
    return () => {
      stopEvents();
      void invoke("plugin:event|unlisten", { event: CLOSE_REQUESTED_EVENT, eventId });
    };
  }
}

export const getCurrentWindow = (): AppWindow => new AppWindow(currentWindowLabel());
export const getWindow = (label: string): AppWindow => new AppWindow(label);

export async function getAllWindows(): Promise<AppWindow[]> {
  const labels = await invoke<string[]>("plugin:window|get_all_windows");
  return labels.map((label) => new AppWindow(label));
}
export const primaryMonitor = () => invoke<Monitor | null>("plugin:window|primary_monitor");
export const availableMonitors = () => invoke<Monitor[]>("plugin:window|available_monitors");
export const monitorFromPoint = (x: number, y: number) =>
  invoke<Monitor | null>("plugin:window|monitor_from_point", { x, y });
export const cursorPosition = () => invoke<PhysicalPosition>("plugin:window|cursor_position");
