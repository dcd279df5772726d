import "fake-indexeddb/auto";
import { act, render, screen, within } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { useRef, useState, type ReactNode } from "react";
import { saveTranscript } from "../backend";
import { useAppPreferences } from "../stores/appPreferences";
import { useMenu } from "../stores/menu";
import { useUiPreferences } from "../stores/uiPreferences";
import { fakeCore, settle, stopFakeCores } from "../testing/fakeCore";
import { until } from "../testing/waits";
import { AlertSheet } from "../features/capture/components/AlertSheet";
import { SummaryBar } from "../features/capture/components/SummaryPanel";
import { useCaptureSession } from "../features/capture/api/session";
import { FileResults, type FileResultsProps } from "../features/file/components/FileResults";
import { MenuHost } from "../features/menus/components/MenuHost";
import { SettingsSheet } from "../features/settings/components/SettingsSheet";
import { freshState, record } from "../testing/screens";
import { TranscriptView } from "../features/transcript/components/TranscriptView";
import { PickerButton } from "../components/controls";
import { ConfirmDialog, PromptDialog } from "../components/Dialog";
import { useFocusScope } from "../components/hooks/useFocusScope";

beforeEach(freshState);
afterEach(stopFakeCores);

const focused = () => document.activeElement;
const inside = (el: Element) => el.contains(document.activeElement);

function Panel({
  name,
  modal,
  onClose,
  children,
}: {
  name: string;
  modal: boolean;
  onClose: () => void;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusScope(ref, { onEscape: onClose, modal });
  return (
    <div ref={ref} role="dialog" aria-label={name} tabIndex={-1}>
      {children}
    </div>
  );
}

/** A page with controls before and after an opener, and a scope of three stops among some that are not. */
function Page({ modal = true, nested }: { modal?: boolean; nested?: boolean }) {
  const [open, setOpen] = useState(false);
  const [inner, setInner] = useState(false);
  const [keepOne, setKeepOne] = useState(true);
  return (
    <>
      <button type="button">Before</button>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <Panel name="outer" modal={modal} onClose={() => setOpen(false)}>
          {keepOne && (
            <button type="button" onClick={() => (nested ? setInner(true) : setOpen(false))}>
              One
            </button>
          )}
          <button type="button" disabled>
            Off
          </button>
          <input type="hidden" />
          <button type="button" tabIndex={-1}>
            Skipped
          </button>
          <input aria-label="Two" />
          <button type="button">Three</button>
          {inner && (
            <Panel name="inner" modal onClose={() => setInner(false)}>
              <button type="button">Inner</button>
              {/* What a deleted row does: its own button goes with it. */}
              <button
                type="button"
                onClick={() => {
                  setKeepOne(false);
                  setInner(false);
                }}
              >
                Delete
              </button>
            </Panel>
          )}
        </Panel>
      )}
      <button type="button">After</button>
    </>
  );
}

const button = (name: string) => screen.getByRole("button", { name });

async function openPage(user: UserEvent, props: { modal?: boolean; nested?: boolean } = {}) {
  render(<Page {...props} />);
  await user.tab();
  await user.tab();
  expect(focused()).toBe(button("Open"));
  await user.keyboard("{Enter}");
  expect(focused()).toBe(button("One"));
}

describe("focus scope", () => {
  it("cycles Tab and Shift+Tab through the scope's stops only", async () => {
    const user = userEvent.setup();
    await openPage(user);
    const stops: string[] = [];
    for (let i = 0; i < 7; i++) {
      await user.tab();
      stops.push(focused()?.getAttribute("aria-label") ?? focused()?.textContent ?? "");
    }
    expect(stops).toEqual(["Two", "Three", "One", "Two", "Three", "One", "Two"]);
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    expect(focused()).toBe(button("Three"));
  });

  it.each([
    ["Escape", (user: UserEvent) => user.keyboard("{Escape}")],
    ["a choice inside", (user: UserEvent) => user.keyboard("{Enter}")],
    [
      "Escape once the focus was lost to the page",
      async (user: UserEvent) => {
        act(() => (focused() as HTMLElement).blur());
        await user.keyboard("{Escape}");
      },
    ],
  ])("gives the focus back to the opener after %s, and the next Tab goes on from there", async (_name, close) => {
    const user = userEvent.setup();
    await openPage(user);
    await close(user);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe(button("Open"));
    await user.tab();
    expect(focused()).toBe(button("After"));
  });

  it("takes back a focus moved behind a modal scope", async () => {
    const user = userEvent.setup();
    await openPage(user);
    act(() => button("After").focus());
    expect(inside(screen.getByRole("dialog"))).toBe(true);
  });

  it("closes only the newest of two scopes on Escape, each giving the focus back to its own opener", async () => {
    const user = userEvent.setup();
    await openPage(user, { nested: true });
    await user.keyboard("{Enter}");
    expect(focused()).toBe(button("Inner"));
    await user.tab();
    await user.tab();
    expect(focused()).toBe(button("Inner"));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "inner" })).toBeNull();
    expect(focused()).toBe(button("One"));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe(button("Open"));
  });

  it("lets Tab leave a scope that is not modal, which then ignores Escape until the focus is back in it", async () => {
    const user = userEvent.setup();
    await openPage(user, { modal: false });
    await user.tab();
    await user.tab();
    await user.tab();
    expect(focused()).toBe(button("After"));
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeTruthy();
    act(() => button("One").focus());
    await user.keyboard("{Escape}");
    expect(focused()).toBe(button("Open"));
  });

  it("keeps the focus in the scope below when the opener went away with what it acted on", async () => {
    const user = userEvent.setup();
    await openPage(user, { nested: true });
    await user.keyboard("{Enter}");
    await user.tab();
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("button", { name: "One" })).toBeNull();
    expect(focused()).toBe(screen.getByRole("textbox", { name: "Two" }));
  });
});

// Every menu, dialog and sheet of the main window, opened from a control by the keyboard.
interface Case {
  name: string;
  /** Renders the opener and what it opens; resolves to the opener. */
  show: () => Promise<HTMLElement>;
  /** The opened element. */
  opened: () => HTMLElement | null;
  modal: boolean;
  /** Makes a choice that closes it (when the opener stays usable afterwards). */
  choose?: (user: UserEvent, opened: HTMLElement) => Promise<void>;
}

function Asking({ kind }: { kind: "confirm" | "prompt" | "alert" }) {
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Ask
      </button>
      {open && kind === "confirm" && <ConfirmDialog message="Delete “Talk”?" onAnswer={close} />}
      {open && kind === "prompt" && <PromptDialog title="Rename transcript" initial="Talk" onAnswer={close} />}
      {open && kind === "alert" && <AlertSheet text="Stop the running session first." onClose={close} />}
    </>
  );
}

const asking = (kind: "confirm" | "prompt" | "alert") => () => {
  render(<Asking kind={kind} />);
  return Promise.resolve(button("Ask"));
};
const dialog = () => screen.queryByRole("dialog");
const menu = () => screen.queryByRole("menu");
const pressOn =
  (name: string, role = "button") =>
  async (user: UserEvent, opened: HTMLElement) => {
    act(() => within(opened).getByRole(role, { name }).focus());
    await user.keyboard("{Enter}");
  };

const fileResults = {
  file: { path: "/talk.wav", name: "talk.wav" },
  segments: [],
  translations: {},
  translate: false,
  originalHeading: "Original",
  targetHeading: "French",
  diarize: false,
  speakerMap: {},
  tab: "transcript",
  onTab: () => {},
  summary: { text: "", running: false, error: null },
  summaryModels: [{ downloaded: true }],
  onSummarize: () => {},
  player: { time: 0, playing: false, follow: false, setFollow: () => {}, seekTo: () => {}, play: () => {} },
} as unknown as FileResultsProps;

const CASES: Case[] = [
  {
    name: "a picker's menu",
    show: () => {
      fakeCore();
      render(
        <>
          <PickerButton
            value="Text"
            title="Export format"
            onPick={(x, y) => useMenu.getState().openMenu("fmt", x, y)}
          />
          <MenuHost />
        </>,
      );
      return Promise.resolve(screen.getByTitle("Export format"));
    },
    opened: menu,
    modal: true,
    choose: async (user) => {
      await user.keyboard("{ArrowDown}{Enter}");
      expect(useUiPreferences.getState().exportFormat).toBe("SRT");
    },
  },
  {
    name: "the Settings sheet",
    show: async () => {
      fakeCore({ desktop: false });
      render(
        <>
          <button type="button" onClick={() => useAppPreferences.getState().openSettings("general")}>
            Settings
          </button>
          <SettingsSheet />
          <MenuHost />
        </>,
      );
      await act(() => settle());
      return button("Settings");
    },
    opened: () => screen.queryByRole("dialog", { name: "Settings" }),
    modal: true,
  },
  {
    name: "a picker's menu in the Settings sheet",
    show: async () => {
      fakeCore({ desktop: false });
      render(
        <>
          <SettingsSheet />
          <MenuHost />
        </>,
      );
      act(() => useAppPreferences.getState().openSettings("general"));
      await act(() => settle());
      return screen.getByTitle("App language");
    },
    opened: menu,
    modal: true,
    choose: async (user, opened) => {
      await pressOn("French", "menuitemradio")(user, opened);
      expect(useUiPreferences.getState().appLanguage).toBe("French");
    },
  },
  { name: "the delete confirmation", show: asking("confirm"), opened: dialog, modal: true, choose: pressOn("Cancel") },
  { name: "the rename prompt", show: asking("prompt"), opened: dialog, modal: true, choose: pressOn("OK") },
  {
    name: "the alert",
    show: asking("alert"),
    opened: () => screen.queryByRole("alertdialog"),
    modal: true,
    choose: pressOn("OK"),
  },
  {
    name: "the File screen's summary templates",
    show: () => {
      fakeCore();
      render(<FileResults {...fileResults} />);
      return Promise.resolve(button("Summarize…"));
    },
    opened: menu,
    modal: false,
    choose: pressOn("TL;DR"),
  },
  {
    // Choosing there starts the summary, which disables the button until it ends.
    name: "the transcript's summary forms",
    show: async () => {
      fakeCore();
      await saveTranscript(record({ id: "job-1" }));
      useAppPreferences.getState().setActiveTranscriptId("job-1");
      render(<TranscriptView />);
      return until(() => {
        const summarize = button("Summarize…") as HTMLButtonElement;
        expect(summarize.disabled).toBe(false);
        return summarize;
      });
    },
    opened: menu,
    modal: false,
  },
  {
    name: "the session's summary templates",
    show: () => {
      fakeCore();
      useCaptureSession.setState({ summaryModels: [] });
      render(<SummaryBar />);
      return Promise.resolve(button("Summarize…"));
    },
    opened: menu,
    modal: false,
  },
];

describe.each(CASES)("$name", ({ show, opened, modal, choose }) => {
  async function open(user: UserEvent) {
    const opener = await show();
    act(() => opener.focus());
    await user.keyboard("{Enter}");
    const shown = await until(() => {
      const el = opened();
      expect(el).not.toBeNull();
      expect(inside(el!)).toBe(true);
      return el!;
    });
    return { opener, shown };
  }

  it("takes the focus in, keeps Tab inside when modal, and gives the focus back on Escape", async () => {
    const user = userEvent.setup();
    const { opener, shown } = await open(user);
    if (modal) {
      for (let i = 0; i < 30; i++) {
        await user.tab({ shift: i >= 20 });
        expect(inside(shown)).toBe(true);
      }
    }
    await user.keyboard("{Escape}");
    await until(() => expect(shown.isConnected).toBe(false));
    expect(focused()).toBe(opener);
  });

  if (choose)
    it("gives the focus back to the opener after a choice", async () => {
      const user = userEvent.setup();
      const { opener, shown } = await open(user);
      await choose(user, shown);
      await until(() => expect(shown.isConnected).toBe(false));
      expect(focused()).toBe(opener);
    });
});

describe("the model menu's footer", () => {
  it("opens the Settings sheet, whose Escape gives the focus back to the model picker", async () => {
    const user = userEvent.setup();
    fakeCore({ desktop: false });
    render(
      <>
        <PickerButton value="Whisper" title="Model" onPick={(x, y) => useMenu.getState().openMenu("model", x, y)} />
        <SettingsSheet />
        <MenuHost />
      </>,
    );
    act(() => screen.getByTitle("Model").focus());
    await user.keyboard("{Enter}");
    const footer = await until(() => screen.getByRole("menuitem", { name: /Download more models/ }));
    act(() => footer.focus());
    await user.keyboard("{Enter}");
    const sheet = await until(() => screen.getByRole("dialog", { name: "Settings" }));
    expect(inside(sheet)).toBe(true);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe(screen.getByTitle("Model"));
  });
});
