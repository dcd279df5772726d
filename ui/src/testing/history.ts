// A History whose database cannot be opened, as with a full disk or a database file cut short: nothing can be
// saved to it. Each test's own `indexedDB` comes back with its next fresh one.

/** Makes every open of the page's database throw `message`. */
export function breakHistory(message: string): void {
  globalThis.indexedDB = {
    open: () => {
      throw new Error(message);
    },
  } as unknown as IDBFactory;
}
