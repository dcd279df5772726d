// The opener plug-in: links go to the desktop's handler; files are shown in the file manager.
import { invoke } from "./bridge";

/** mailto:, tel:, http: and https: links only; anything else (file: included) is refused. */
export async function openUrl(url: string | URL): Promise<void> {
  await invoke("plugin:opener|open_url", { url: url.toString() });
}

/** Shows an existing file or folder (absolute path) selected in its folder. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke("plugin:opener|reveal_item_in_dir", { path });
}
