import { invoke } from "./bridge";

/** A handle the core keeps for this window (an open file, a store, a request) until it is closed. */
export class Resource {
  readonly rid: number;
  constructor(rid: number) {
    this.rid = rid;
  }
  /** Releases the handle; later calls with it fail. */
  async close(): Promise<void> {
    await invoke("plugin:resources|close", { rid: this.rid });
  }
}
