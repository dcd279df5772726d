// Preferences set in the main window are there again after a restart: the appearance and the sidebar.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { byLabel, click, until } from "../lib/screens.mjs";

const appearance = (driver) => driver.executeScript("return document.documentElement.dataset.appearance");

describe("preferences", () => {
  it("survive a restart", async () => {
    // Web storage lives in the data folder: one of our own keeps other suites' preferences out.
    const dataHome = mkdtempSync(join(tmpdir(), "orlavinth-prefs-"));
    const env = { XDG_DATA_HOME: dataHome };
    let chosen;
    const first = await launchApp({ env });
    try {
      await switchToView(first.driver, "");
      const before = await until("the appearance", () => appearance(first.driver));
      await click(first.driver, byLabel("Toggle appearance"));
      chosen = await until("the other appearance", async () => {
        const now = await appearance(first.driver);
        return now !== before && now;
      });
      await click(first.driver, byLabel("Hide sidebar"));
      await until("the collapsed sidebar", () => first.driver.findElement(byLabel("Show sidebar")));
    } finally {
      await first.quit();
    }

    const second = await launchApp({ env });
    try {
      await switchToView(second.driver, "");
      await until("the collapsed sidebar", () => second.driver.findElement(byLabel("Show sidebar")));
      // The page is served in the light palette; the shell sets the stored one once it has mounted.
      await until(`the ${chosen} appearance`, async () => (await appearance(second.driver)) === chosen);
    } finally {
      await second.quit();
      removeTree(dataHome);
    }
  });
});
