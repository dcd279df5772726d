import { act, fireEvent, render, screen } from "@testing-library/react";
import { coreEvent, fail, fakeCore, settle, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import { formatBytes } from "./api/updateState";
import { UpdatesSection } from "./components/UpdatesSection";

afterEach(stopFakeCores);

const OFFER = {
  rid: 3,
  currentVersion: "1.0.0",
  version: "1.0.1",
  date: null,
  body: "Faster",
  rawJson: {},
  installNote: null,
};

function updaterCore(extra: Record<string, unknown> = {}): FakeCore {
  return fakeCore({
    commands: {
      "plugin:app|version": "1.0.0",
      "plugin:updater|check": OFFER,
      "plugin:process|restart": null,
      "plugin:event|listen": 1,
      "plugin:event|unlisten": null,
      ...extra,
    },
  });
}

const status = () => screen.getByRole("status").textContent;
const show = async () => {
  const view = render(<UpdatesSection />);
  await act(() => settle());
  return view;
};
const click = async (name: string) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await act(() => settle());
};

describe("update section", () => {
  it("writes byte amounts in B, KB and MB", () => {
    const cases: [number, string][] = [
      [0, "0 B"],
      [1023, "1023 B"],
      [1536, "2 KB"],
      [1048575, "1024 KB"],
      [5347737, "5.1 MB"],
    ];
    for (const [bytes, text] of cases) expect(formatBytes(bytes)).toBe(text);
  });

  it("shows the version, finds no update, and shows a failed check in red with the plug-in's text", async () => {
    const core = updaterCore({ "plugin:updater|check": null });
    await show();
    expect(screen.getByText("Version 1.0.0")).toBeTruthy();
    expect(status()).toBe("Updates are verified before they install");
    await click("Check for updates");
    expect(status()).toBe("You are on the latest version");

    const failures: [unknown, string][] = [
      ["Could not reach the update feed", "Could not reach the update feed"],
      [{ message: "The update feed is not a JSON object" }, "The update feed is not a JSON object"],
      [42, "Could not check for updates."],
    ];
    for (const [error, text] of failures) {
      core.answer("plugin:updater|check", fail(error));
      await click("Check for updates");
      expect(status()).toBe(text);
      expect(screen.getByRole("status").className).toContain("upd-error");
    }
  });

  it('shows "Orlavinth" when the version cannot be read, and only the first 400 characters of the notes', async () => {
    updaterCore({ "plugin:app|version": fail("no"), "plugin:updater|check": { ...OFFER, body: "n".repeat(1000) } });
    const { container } = await show();
    expect(screen.getByText("Orlavinth")).toBeTruthy();
    await click("Check for updates");
    expect(status()).toBe("Version 1.0.1 is available");
    expect(container.querySelector(".upd-notes")?.textContent).toHaveLength(400);
  });

  it("downloads with progress, installs and restarts", async () => {
    let channel = "";
    let finish: () => void = () => {};
    const core = updaterCore({
      "plugin:updater|download_and_install": (args: Record<string, unknown>) => {
        channel = String(args.onEvent);
        return new Promise<null>((resolve) => {
          finish = () => resolve(null);
        });
      },
    });
    const { container } = await show();
    await click("Check for updates");
    await click("Update now");
    expect(core.callsOf("plugin:updater|download_and_install")[0]).toMatchObject({ rid: 3 });
    const bar = () => (container.querySelector(".upd-bar-fill") as HTMLElement).style.width;

    act(() => coreEvent(channel, { event: "Started", data: { contentLength: 4096 } }));
    act(() => coreEvent(channel, { event: "Progress", data: { chunkLength: 1536 } }));
    expect(status()).toBe("Downloading 2 KB of 4 KB");
    expect(bar()).toBe("37.5%");
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Check for updates" }).disabled).toBe(true);
    act(() => coreEvent(channel, { event: "Finished" }));
    expect(status()).toBe("Installing. The app will restart.");
    expect(core.callsOf("plugin:process|restart")).toHaveLength(0);
    finish();
    await act(() => settle());
    expect(core.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it("shows a full bar while the length is unknown", async () => {
    updaterCore({
      "plugin:updater|download_and_install": (args: Record<string, unknown>) => {
        const channel = String(args.onEvent);
        coreEvent(channel, { event: "Started", data: {} });
        coreEvent(channel, { event: "Progress", data: { chunkLength: 100 } });
        return new Promise(() => {});
      },
    });
    const { container } = await show();
    await click("Check for updates");
    await click("Update now");
    expect(status()).toBe("Downloading 100 B");
    expect((container.querySelector(".upd-bar-fill") as HTMLElement).style.width).toBe("100%");
  });

  it("ends a refused update in the error state without restarting", async () => {
    const core = updaterCore({
      "plugin:updater|download_and_install": fail("The update's signature does not match its content"),
    });
    await show();
    await click("Check for updates");
    await click("Update now");
    expect(status()).toBe("The update's signature does not match its content");
    expect(core.callsOf("plugin:process|restart")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeTruthy();
  });

  it("tells a package manager's copy where to update, and lands on current when the offer was withdrawn", async () => {
    const note =
      "This copy of Orlavinth was installed by the system's package manager. Update it through the package manager.";
    const core = updaterCore({ "plugin:updater|check": { ...OFFER, installNote: note } });
    await show();
    await click("Check for updates");
    expect(status()).toBe("Version 1.0.1 is available");
    expect(screen.getByText(note)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Update now" })).toBeNull();

    core.answer("plugin:updater|check", OFFER);
    await click("Check for updates");
    core.answer("plugin:updater|check", null);
    await click("Update now");
    expect(status()).toBe("You are on the latest version");
    expect(core.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
  });

  it("offers nothing in a plain browser", async () => {
    const core = fakeCore({ desktop: false, commands: { "plugin:app|version": "1.0.0" } });
    await show();
    await click("Check for updates");
    expect(status()).toBe("You are on the latest version");
    expect(core.commands()).not.toContain("plugin:updater|check");
  });
});
