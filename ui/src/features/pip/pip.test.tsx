import { fireEvent, render, screen } from "@testing-library/react";
import { fakeCore, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import { until } from "../../testing/waits";
import {
  EMPTY,
  MAX_LINES,
  readTheme,
  readViewMode,
  VIEW_MODE_KEY,
  withCaptureState,
  withFinal,
  withTranslation,
} from "./api/pipState";
import { PipWindow } from "./components/PipWindow";

const seg = (id: string, text: string, start = 0, speaker?: number) => ({ id, start, end: start + 1, text, speaker });

describe("floating live window state", () => {
  it("skips blank lines and a repeat of the last one, and keeps the newest 121 of many", () => {
    let s = withFinal(EMPTY, seg("a", "Hello there"));
    s = withFinal(s, seg("b", "  hello THERE "));
    s = withFinal(s, seg("c", "   "));
    expect(s.lines.map((l) => l.id)).toEqual(["a"]);
    for (let i = 0; i < 200; i++) s = withFinal(s, seg(`n${i}`, `line ${i}`, i * 61));
    expect(s.lines).toHaveLength(MAX_LINES);
    expect(s.lines[0].id).toBe("n79");
    expect(s.lines.at(-1)).toMatchObject({ id: "n199", t: "3:22:19" });
  });

  it("clears only on a new capture, and ignores a translation of a dropped line", () => {
    let s = withCaptureState(withFinal(EMPTY, seg("a", "old")), "recording");
    expect(s.lines).toEqual([]);
    s = withFinal(s, seg("b", "new"));
    s = withCaptureState(s, "recording");
    expect(s.lines).toHaveLength(1);
    expect(withTranslation(s, "gone", "x")).toBe(s);
    s = withCaptureState({ ...s, partial: "typing" }, "stopped");
    expect(s).toMatchObject({ recording: false, partial: "" });
    expect(s.lines).toHaveLength(1);
  });

  it("reads its stored theme and view mode, falling back on anything unreadable", () => {
    const store = (v: Record<string, string>) => ({ getItem: (k: string) => v[k] ?? null });
    expect(readTheme(store({ "orlavinth.app.preferences.v1": '{"theme":"dark"}' }))).toBe("dark");
    expect(readTheme(store({ "orlavinth.app.preferences.v1": "{broken" }))).toBe("light");
    expect(readViewMode(store({ [VIEW_MODE_KEY]: "translated" }))).toBe("translated");
    expect(readViewMode(store({ [VIEW_MODE_KEY]: "sideways" }))).toBe("mix");
  });
});

describe("floating live window", () => {
  let core: FakeCore;
  beforeEach(() => {
    localStorage.clear();
    core = fakeCore({ commands: { "plugin:window|hide": null } });
  });
  afterEach(() => stopFakeCores());

  it("shows the main window's lines, translations and partial text, in the chosen view and palette", async () => {
    render(<PipWindow />);
    expect(screen.getByText("Waiting for live transcription…")).toBeTruthy();
    core.emit("capture:state", { jobId: "j", state: "recording", elapsedSecs: 0 });
    await until(() => expect(screen.getByText("Listening…")).toBeTruthy());
    core.emit("transcript:final", { jobId: "j", segment: seg("s1", "Good morning", 3, 2) });
    core.emit("transcript:final", { jobId: "j", segment: seg("s2", "Untranslated", 5) });
    core.emit("transcript:translation", { id: "s1", translation: "Bonjour" });
    core.emit("transcript:partial", { jobId: "j", segmentId: "live-partial", text: "and then" });
    await until(() => expect(screen.getByText("and then")).toBeTruthy());
    expect(screen.getByText("S2").style.color).toBe("rgb(100, 210, 255)");
    expect(screen.getByRole("main").dataset.theme).toBe("light");
    expect(screen.getByText("Bonjour")).toBeTruthy();

    fireEvent.click(screen.getByRole("radio", { name: "Translated" }));
    expect(localStorage.getItem(VIEW_MODE_KEY)).toBe("translated");
    expect(screen.queryByText("Good morning")).toBeNull();
    expect(screen.getByText("Untranslated")).toBeTruthy();

    core.emit("app:theme", { theme: "dark" });
    await until(() => expect(screen.getByRole("main").style.background).toBe("rgb(28, 28, 30)"));

    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await until(() => expect(core.callsOf("plugin:window|hide")).toHaveLength(1));
  });
});
