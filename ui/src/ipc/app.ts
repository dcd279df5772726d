// The app module, the operating-system information, the process, the deep links and the clipboard.
import { invoke } from "./bridge";

export const getName = () => invoke<string>("plugin:app|name");
export const getVersion = () => invoke<string>("plugin:app|version");
export const getIdentifier = () => invoke<string>("plugin:app|identifier");
/** The version of the web engine under the front end. */
export const getFrameworkVersion = () => invoke<string>("plugin:app|framework_version");
/** The installer format the application came from; null when run from a build or an archive. */
export const getBundleType = () => invoke<string | null>("plugin:app|bundle_type");

export const arch = () => invoke<string>("plugin:os|arch");
/** The user's language tag ("de-DE"), or null. */
export const locale = () => invoke<string | null>("plugin:os|locale");
export const osType = () => invoke<string>("plugin:os|os_type");
export const platform = () => invoke<string>("plugin:os|platform");
export const osVersion = () => invoke<string>("plugin:os|version");

/** Ends the application with `code` once its windows have saved their state. */
export const exit = (code = 0) => invoke<void>("plugin:process|exit", { code });
/** Ends the application and starts it again with the same arguments. */
export const relaunch = () => invoke<void>("plugin:process|restart");

/** The links of the application's own scheme it was started with, or null. Later links arrive as `deep-link`. */
export const getCurrentDeepLinks = () => invoke<string[] | null>("plugin:deep-link|get_current");

export const writeClipboardText = (text: string) => invoke<void>("plugin:clipboard-manager|write_text", { text });
