// The dialog plug-in: open and save dialogs, message boxes.
import { invoke } from "./bridge";

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
}
export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}
export type MessageKind = "info" | "warning" | "error";
export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
}

/** The chosen path (a list with `multiple`), or null when cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}
export const save = (options: SaveDialogOptions = {}) => invoke<string | null>("plugin:dialog|save", { options });

export const message = (text: string, options: MessageOptions & { okLabel?: string } = {}) =>
  invoke<void>("plugin:dialog|message", {
    message: text,
    title: options.title,
    kind: options.kind,
    okButtonLabel: options.okLabel,
  });
export const ask = (text: string, options: MessageOptions & { yesLabel?: string; noLabel?: string } = {}) =>
  invoke<boolean>("plugin:dialog|ask", {
    message: text,
    title: options.title,
    kind: options.kind,
    yesButtonLabel: options.yesLabel,
    noButtonLabel: options.noLabel,
  });
export const confirm = (text: string, options: MessageOptions & { okLabel?: string; cancelLabel?: string } = {}) =>
  invoke<boolean>("plugin:dialog|confirm", {
    message: text,
    title: options.title,
    kind: options.kind,
    okButtonLabel: options.okLabel,
    cancelButtonLabel: options.cancelLabel,
  });
