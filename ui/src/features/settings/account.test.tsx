import { act, fireEvent, render, screen } from "@testing-library/react";
import { coreEvent, fail, fakeCore, settle, stopFakeCores, type FakeCore } from "../../testing/fakeCore";
import {
  BROWSER_SIGN_IN_TIMEOUT_MS,
  GENERIC_ERROR,
  NOT_COMPLETED,
  installAccountDeepLinks,
  useAccount,
} from "./api/accountStore";
import { AccountSection } from "./components/AccountSection";
import { PATIENCE } from "../../testing/waits";

const SIGNED_OUT = { signed_in: false, configured: true };
const SIGNED_IN = { signed_in: true, configured: true };

beforeEach(() => useAccount.setState(useAccount.getInitialState(), true));
afterEach(() => {
  stopFakeCores();
  vi.useRealTimers();
});

// A core whose account_status follows the sign-in commands' outcomes.
function accountCore(extra: Record<string, unknown> = {}): FakeCore & { signedIn: { value: boolean } } {
  const signedIn = { value: false };
  const status = () => ({ signed_in: signedIn.value, configured: true });
  const signIn = () => {
    signedIn.value = true;
    return { user: "a" };
  };
  const core = fakeCore({
    commands: {
      account_status: status,
      sign_in_with_password: signIn,
      send_email_code: null,
      verify_email_code: signIn,
      complete_sign_in: signIn,
      begin_sign_in: "https://auth.example/authorize?x=1",
      "plugin:opener|open_url": null,
      sign_out: () => {
        signedIn.value = false;
        return null;
      },
      "plugin:event|listen": 1,
      "plugin:event|unlisten": null,
      ...extra,
    },
  });
  return Object.assign(core, { signedIn });
}

describe("AccountStore", () => {
  it("keeps the last status when a refresh fails, and gives each failure its text", async () => {
    const core = accountCore();
    await useAccount.getState().refresh();
    expect(useAccount.getState().account).toEqual(SIGNED_OUT);
    core.answer("account_status", fail("offline"));
    await useAccount.getState().refresh();
    expect(useAccount.getState().account).toEqual(SIGNED_OUT);

    const cases: [unknown, string][] = [
      ["Invalid login credentials", "Invalid login credentials"],
      [{ message: "from a record" }, "from a record"],
      [{ code: 5 }, GENERIC_ERROR],
    ];
    for (const [error, text] of cases) {
      core.answer("sign_in_with_password", fail(error));
      expect(await useAccount.getState().signInWithPassword("a@b.c", "pw")).toBe(false);
      expect(useAccount.getState()).toMatchObject({ signInError: text, signingIn: false });
    }
  });

  it("passes the fields as typed and refreshes after a password sign-in or a verified code", async () => {
    const core = accountCore();
    expect(await useAccount.getState().signInWithPassword("  A@B.C ", " pw ")).toBe(true);
    expect(core.callsOf("sign_in_with_password")).toEqual([{ email: "  A@B.C ", password: " pw " }]);
    expect(useAccount.getState().account).toEqual(SIGNED_IN);

    core.signedIn.value = false;
    await useAccount.getState().refresh();
    expect(await useAccount.getState().sendCode("a@b.c")).toBe(true);
    expect(useAccount.getState().account).toEqual(SIGNED_OUT);
    expect(await useAccount.getState().verifyCode("a@b.c", "12 34 56")).toBe(true);
    expect(core.callsOf("verify_email_code")).toEqual([{ email: "a@b.c", code: "12 34 56" }]);
    expect(useAccount.getState().account).toEqual(SIGNED_IN);
  });

  it("waits five minutes for a browser sign-in, ignores a second start, and completes from the deep link", async () => {
    vi.useFakeTimers();
    const core = accountCore();
    await useAccount.getState().signIn();
    await useAccount.getState().signIn("google");
    expect(core.callsOf("begin_sign_in")).toEqual([{ provider: null }]);
    expect(core.callsOf("plugin:opener|open_url")[0]).toMatchObject({ url: "https://auth.example/authorize?x=1" });
    expect(useAccount.getState().signingIn).toBe(true);
    vi.advanceTimersByTime(BROWSER_SIGN_IN_TIMEOUT_MS - 1);
    expect(useAccount.getState().signingIn).toBe(true);
    vi.advanceTimersByTime(1);
    expect(useAccount.getState()).toMatchObject({ signingIn: false, signInError: NOT_COMPLETED });

    // Again, and this time the link comes back: the timer no longer fires.
    await useAccount.getState().signIn();
    const undo = installAccountDeepLinks();
    await settle();
    coreEvent("deep-link", "orlavinth://other/thing");
    coreEvent("deep-link", "orlavinth://auth/callback?code=abc");
    await vi.waitFor(() => expect(useAccount.getState().account).toEqual(SIGNED_IN), PATIENCE);
    expect(core.callsOf("complete_sign_in")).toEqual([{ callbackUrl: "orlavinth://auth/callback?code=abc" }]);
    vi.advanceTimersByTime(BROWSER_SIGN_IN_TIMEOUT_MS);
    expect(useAccount.getState()).toMatchObject({ signingIn: false, signInError: "" });

    // Undone: later links are not taken.
    undo();
    coreEvent("deep-link", "orlavinth://auth/callback?code=again");
    await settle();
    expect(core.callsOf("complete_sign_in")).toHaveLength(1);
  });

  it("shows the core's text for a callback that failed, and refreshes after a sign-out even when it fails", async () => {
    const core = accountCore({ complete_sign_in: fail("That sign-in took too long. Please try again.") });
    await useAccount.getState().handleCallback("orlavinth://auth/callback?error_description=x");
    expect(useAccount.getState()).toMatchObject({
      signingIn: false,
      signInError: "That sign-in took too long. Please try again.",
    });
    core.signedIn.value = true;
    core.answer("sign_out", fail("keyring locked"));
    await useAccount.getState().signOut();
    expect(useAccount.getState()).toMatchObject({ account: SIGNED_IN, signInError: "keyring locked" });
  });
});

describe("Account section", () => {
  const show = async () => {
    render(<AccountSection />);
    await act(() => settle());
  };
  const type = (label: string, value: string) =>
    fireEvent.change(screen.getByRole("textbox", { name: label }), { target: { value } });

  it("shows nothing while the account service is not configured", async () => {
    accountCore({ account_status: { signed_in: false, configured: false } });
    const { container } = render(<AccountSection />);
    await act(() => settle());
    expect(container.innerHTML).toBe("");
  });

  it("signs in with a password, shows the signed-in view and signs out", async () => {
    const core = accountCore();
    await show();
    expect(screen.getByRole("heading", { name: "Sign in" })).toBeTruthy();
    const signIn = screen.getByRole<HTMLButtonElement>("button", { name: "Sign in" });
    expect(signIn.disabled).toBe(true);
    type("Email", "   ");
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: " " } });
    expect(signIn.disabled).toBe(true);
    type("Email", "me@example.com");
    // A password of spaces counts: it is not trimmed.
    expect(signIn.disabled).toBe(false);
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "secret" } });
    fireEvent.submit(screen.getByLabelText("Password"));
    await act(() => settle());
    expect(core.callsOf("sign_in_with_password")).toEqual([{ email: "me@example.com", password: "secret" }]);
    expect(screen.getByText("Signed in")).toBeTruthy();
    expect(screen.getByText("Yes")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await act(() => settle());
    expect(core.callsOf("sign_out")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "Sign in" })).toBeTruthy();
  });

  it("e-mails a link, verifies the code, and clears a shown error on typing", async () => {
    const core = accountCore({ send_email_code: fail("Enter a valid email address.") });
    await show();
    fireEvent.click(screen.getByRole("button", { name: "Forgot password? Email me a link" }));
    expect(screen.getByText("No password needed. The link signs you in on this device.")).toBeTruthy();
    type("Email", "bad");
    fireEvent.click(screen.getByRole("button", { name: "Email me a sign-in link" }));
    await act(() => settle());
    expect(screen.getByRole("alert").textContent).toBe("Enter a valid email address.");
    type("Email", "me@example.com");
    expect(screen.queryByRole("alert")).toBeNull();

    core.answer("send_email_code", null);
    fireEvent.click(screen.getByRole("button", { name: "Email me a sign-in link" }));
    await act(() => settle());
    const sentTo = screen.getByText("me@example.com");
    expect(sentTo.tagName).toBe("STRONG");
    expect(screen.getByRole("textbox", { name: "Code" }) === document.activeElement).toBe(true);
    const verify = screen.getByRole<HTMLButtonElement>("button", { name: "Verify code" });
    expect(verify.disabled).toBe(true);
    type("Code", "123456");
    fireEvent.click(verify);
    await act(() => settle());
    expect(core.callsOf("verify_email_code")).toEqual([{ email: "me@example.com", code: "123456" }]);
    expect(screen.getByText("Signed in")).toBeTruthy();
  });

  it("turns to the signed-in view when a deep link completes the sign-in during the code step", async () => {
    const core = accountCore();
    await show();
    const undo = installAccountDeepLinks();
    fireEvent.click(screen.getByRole("button", { name: "Forgot password? Email me a link" }));
    type("Email", "me@example.com");
    fireEvent.click(screen.getByRole("button", { name: "Email me a sign-in link" }));
    await act(() => settle());
    expect(screen.getByRole("button", { name: "Verify code" })).toBeTruthy();
    act(() => coreEvent("deep-link", "orlavinth://auth/callback#access_token=t"));
    await act(() => settle(40));
    expect(core.callsOf("complete_sign_in")).toHaveLength(1);
    expect(screen.getByText("Signed in")).toBeTruthy();
    undo();
  });
});
