import { act, fireEvent, render, screen } from "@testing-library/react";
import { fakeCore, settle, stopFakeCores } from "../../testing/fakeCore";
import { useMenu } from "../../stores/menu";
import { useUiPreferences } from "../../stores/uiPreferences";
import { useAppPreferences } from "../../stores/appPreferences";
import { freshState } from "../../testing/screens";
import { hotkeyText } from "../../components/hotkeys";
import { placeMenu } from "./api/menus";
import { HotkeyField } from "../../components/HotkeyField";
import { MenuHost } from "./components/MenuHost";
import { WarningToast } from "./components/WarningToast";

const press = (key: string, mods: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>> = {}) => ({
  key,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

beforeEach(freshState);
const openMenu = (...args: Parameters<ReturnType<typeof useMenu.getState>["openMenu"]>) =>
  act(() => useMenu.getState().openMenu(...args));
afterEach(stopFakeCores);

describe("hot-key text", () => {
  it.each([
    [press("v", { ctrlKey: true }), "Ctrl+V"],
    [press("v", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+V"],
    [press("F9"), "F9"],
    [press("v"), null],
    [press(" ", { altKey: true }), "Alt+Space"],
    [press("h", { metaKey: true }), "Win+H"],
    [press("Control", { ctrlKey: true, shiftKey: true }), null],
    [press("Shift", { ctrlKey: true, shiftKey: true }), null],
    [press("ArrowUp", { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), "Ctrl+Shift+Alt+Win+ArrowUp"],
  ])("%j gives %j", (e, expected) => {
    expect(hotkeyText(e)).toBe(expected);
  });

  it("captures the next press that makes a hot key; Escape and plain letters change nothing", () => {
    render(<HotkeyField setting="hotkey" />);
    const button = screen.getByTitle("Click to change shortcut");
    expect(button.textContent).toBe("CtrlShiftV");
    fireEvent.click(button);
    expect(button.textContent).toBe("Press keys…");
    fireEvent.keyDown(window, { key: "x" });
    expect(button.textContent).toBe("Press keys…");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useUiPreferences.getState().hotkey).toBe("Ctrl+Shift+V");
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: "k", altKey: true });
    expect(useUiPreferences.getState().hotkey).toBe("Alt+K");
    expect(button.textContent).toBe("AltK");
  });
});

describe("menu placement", () => {
  const bounds = { left: 0, top: 0, right: 800, bottom: 600 };
  it.each([
    ["inside", { x: 100, y: 100 }, { left: 100, top: 100 }],
    ["past the right edge", { x: 750, y: 100 }, { left: 590, top: 100 }],
    ["past the bottom: opens upwards", { x: 100, y: 550 }, { left: 100, top: 250 }],
    ["taller than the room above", { x: 100, y: 200 }, { left: 100, top: 10 }],
  ])("%s", (_name, click, expected) => {
    const size = { width: 200, height: click.y === 200 ? 500 : 300 };
    expect(placeMenu(click, size, bounds)).toEqual(expected);
  });
});

describe("menu host", () => {
  it("writes the chosen entry, marks the selected one, and closes on a click outside", () => {
    fakeCore();
    render(<MenuHost />);
    openMenu("fmt", 10, 10);
    expect(screen.getByRole("menuitemradio", { name: "Text" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("menuitemradio", { name: "SRT" }));
    expect(useUiPreferences.getState().exportFormat).toBe("SRT");
    expect(useMenu.getState().open).toBeNull();

    openMenu("lang", 10, 10);
    fireEvent.mouseDown(document.querySelector(".menu-layer")!);
    expect(useMenu.getState().open).toBeNull();
    expect(useAppPreferences.getState().language).toBe("Auto Detect");
  });

  it("offers the installed models and a footer that opens the models settings", () => {
    fakeCore();
    useAppPreferences
      .getState()
      .setReadyModels([
        { id: "whisper-tiny", name: "Whisper Tiny", size: "75 MB", langNote: "99 languages", backend: "whisper" },
      ]);
    render(<MenuHost />);
    openMenu("model", 10, 10);
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Whisper Tiny/ }));
    expect(useAppPreferences.getState().model.id).toBe("whisper-tiny");
    openMenu("model", 10, 10);
    fireEvent.click(screen.getByRole("menuitem", { name: "Download more models…" }));
    expect(useAppPreferences.getState()).toMatchObject({ settingsOpen: true, settingsTab: "models" });
    expect(useMenu.getState().open).toBeNull();
  });
});

describe("warning toast", () => {
  it("shows the last warning until dismissed", async () => {
    const core = fakeCore();
    render(<WarningToast />);
    await act(() => settle());
    act(() => {
      core.emit("system:warning", { message: "first" });
      core.emit("system:warning", { message: "<b>second</b>" });
    });
    const toast = await screen.findByRole("alert");
    expect(toast.textContent).toBe("<b>second</b>");
    fireEvent.click(screen.getByTitle("Dismiss"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
