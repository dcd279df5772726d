import { fireEvent, render, screen } from "@testing-library/react";
import { fail, fakeCore, stopFakeCores } from "../../testing/fakeCore";
import { useAppPreferences } from "../../stores/appPreferences";
import { until } from "../../testing/waits";
import { freshState } from "../../testing/screens";
import { LinkScreen } from "./components/LinkScreen";

const HINT = "Orlavinth downloads yt-dlp automatically on first use — check your internet connection and try again.";

beforeEach(freshState);
afterEach(stopFakeCores);

function fetchLink(link: string) {
  fireEvent.change(screen.getByRole("textbox", { name: "Link" }), { target: { value: link } });
  fireEvent.click(screen.getByRole("button", { name: "Fetch" }));
}

describe("link screen", () => {
  it("keeps Fetch disabled for a link of spaces", () => {
    fakeCore();
    render(<LinkScreen />);
    fireEvent.change(screen.getByRole("textbox", { name: "Link" }), { target: { value: "   " } });
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Fetch" }).disabled).toBe(true);
  });

  it.each([
    ["yt-dlp could not be run", true],
    ["Only http:// and https:// links can be downloaded", false],
  ])("a failure %j shows the yt-dlp hint: %s", async (message, hint) => {
    fakeCore({ commands: { get_temp_path: "/tmp/a.m4a", download_audio: fail(message) } });
    render(<LinkScreen />);
    fetchLink("https://example.com/v");
    await until(() => expect(screen.getByText(message)).toBeTruthy());
    expect(screen.queryByText(HINT) !== null).toBe(hint);
  });

  it("hands the downloaded audio to the File screen as the title and .m4a", async () => {
    const core = fakeCore({
      commands: {
        get_temp_path: "/tmp/x.m4a",
        download_audio: () => {
          core.emit("link:progress", { stage: "downloading", progress: 0.5 });
          return { path: "/tmp/x.m4a", title: "A/B: talk" };
        },
      },
    });
    render(<LinkScreen />);
    fetchLink("  https://example.com/v  ");
    await until(() => expect(screen.getByText("Audio downloaded locally · ready to transcribe")).toBeTruthy());
    expect(core.callsOf("download_audio")).toEqual([{ url: "https://example.com/v", outPath: "/tmp/x.m4a" }]);
    fireEvent.click(screen.getByRole("button", { name: "Transcribe" }));
    expect(useAppPreferences.getState()).toMatchObject({
      screen: "file",
      pendingFile: { path: "/tmp/x.m4a", name: "A/B: talk.m4a", source: "link", title: "A/B: talk" },
    });
  });
});
