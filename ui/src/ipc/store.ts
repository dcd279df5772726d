// The key-value store plug-in. A store is a JSON file named by a path relative to the app's configuration folder;
// changes are saved shortly after they are made and survive a restart.
import { invoke } from "./bridge";
import { Resource } from "./resource";

export interface StoreOptions {
  /** Values that keys missing from the file take; `reset` returns to them. */
  defaults?: Record<string, unknown>;
  /** Replace the defaults when the store is already loaded. */
  overrideDefaults?: boolean;
  /** Start from an empty store (then the defaults) even when the file has content. */
  createNew?: boolean;
}

export class Store extends Resource {
  static async load(path: string, options?: StoreOptions): Promise<Store> {
    return new Store(await invoke<number>("plugin:store|load", { path, options }));
  }

  /** The store of this path when it is loaded already, else null. */
  static async get(path: string): Promise<Store | null> {
    const rid = await invoke<number | null>("plugin:store|get_store", { path });
    return rid === null ? null : new Store(rid);
  }

  /** undefined when the key is missing (a stored null is null). */
  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("plugin:store|get", { rid: this.rid, key });
    return exists ? value : undefined;
  }
  async set(key: string, value: unknown): Promise<void> {
    await invoke("plugin:store|set", { rid: this.rid, key, value: value === undefined ? null : value });
  }
  has(key: string): Promise<boolean> {
    return invoke<boolean>("plugin:store|has", { rid: this.rid, key });
  }
  /** Removes every key. */
  async clear(): Promise<void> {
    await invoke("plugin:store|clear", { rid: this.rid });
  }
  /** Back to the defaults. */
  async reset(): Promise<void> {
    await invoke("plugin:store|reset", { rid: this.rid });
  }
  /** Writes now rather than shortly. */
  async save(): Promise<void> {
    await invoke("plugin:store|save", { rid: this.rid });
  }
}
