// The notification plug-in: desktop notifications (permission is always granted on the desktop).
import { invoke } from "./bridge";

export interface NotificationOptions {
  /** Chosen by the core when absent; a later notification with the same id replaces the earlier one. */
  id?: number;
  title: string;
  body?: string;
  /** An icon name of the desktop's theme or a file path. */
  icon?: string;
}

export const isPermissionGranted = () => invoke<boolean>("plugin:notification|is_permission_granted");
export const requestPermission = () =>
  invoke<"granted" | "denied" | "default">("plugin:notification|request_permission");
export function sendNotification(options: NotificationOptions | string): Promise<void> {
  const opts = typeof options === "string" ? { title: options } : options;
  return invoke<void>("plugin:notification|notify", { options: opts });
}
export const cancel = (ids: number[]) => invoke<void>("plugin:notification|cancel", { notifications: ids });
export const active = () => invoke<{ id: number; title: string; body: string }[]>("plugin:notification|get_active");
