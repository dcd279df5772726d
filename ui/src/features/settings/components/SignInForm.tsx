// The sign-in form: e-mail and password by default; or an e-mailed link, whose e-mail also carries a one-time
// code that can be typed here instead. Fields are passed to the core as typed; it normalises them.
import { useEffect, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import { useAccount } from "../api/accountStore";

type Mode = "password" | "link" | "code";

export function SignInForm() {
  const signingIn = useAccount((s) => s.signingIn);
  const signInError = useAccount((s) => s.signInError);
  const clearSignInError = useAccount((s) => s.clearSignInError);
  const [mode, setMode] = useState<Mode>("password");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const focused = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (mode !== "password") focused.current?.focus();
  }, [mode]);

  const typed = (set: (v: string) => void) => (e: ChangeEvent<HTMLInputElement>) => {
    set(e.target.value);
    if (useAccount.getState().signInError) clearSignInError();
  };
  const switchTo = (next: Mode) => {
    setMode(next);
    clearSignInError();
  };

  const emailReady = email.trim() !== "";
  const canSignIn = !signingIn && emailReady && password !== "";
  const canSend = !signingIn && emailReady;
  const canVerify = !signingIn && code.trim() !== "";

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const store = useAccount.getState();
    if (mode === "password") {
      if (!canSignIn) return;
      if (await store.signInWithPassword(email, password)) {
        setEmail("");
        setPassword("");
      }
    } else if (mode === "link") {
      if (!canSend) return;
      if (await store.sendCode(email)) {
        setCode("");
        setMode("code");
      }
    } else {
      if (!canVerify) return;
      if (await store.verifyCode(email, code)) {
        setEmail("");
        setCode("");
        setMode("password");
      }
    }
  };

  const emailField = (ref?: typeof focused) => (
    <input
      ref={ref}
      className="field"
      type="email"
      name="email"
      autoComplete="username"
      placeholder="you@example.com"
      aria-label="Email"
      value={email}
      disabled={signingIn}
      onChange={typed(setEmail)}
    />
  );

  return (
    <form className="acct-form" onSubmit={(e) => void submit(e)} noValidate>
      {mode === "password" && (
        <>
          {emailField()}
          <input
            className="field"
            type="password"
            name="password"
            autoComplete="current-password"
            placeholder="Password"
            aria-label="Password"
            value={password}
            disabled={signingIn}
            onChange={typed(setPassword)}
          />
          <button type="submit" className="btn primary acct-wide" disabled={!canSignIn}>
            {signingIn ? "Signing in…" : "Sign in"}
          </button>
          <button type="button" className="acct-link" disabled={signingIn} onClick={() => switchTo("link")}>
            Forgot password? Email me a link
          </button>
        </>
      )}
      {mode === "link" && (
        <>
          {emailField(focused)}
          <button type="submit" className="btn primary acct-wide" disabled={!canSend}>
            {signingIn ? "Sending…" : "Email me a sign-in link"}
          </button>
          <p className="acct-note">No password needed. The link signs you in on this device.</p>
          <button type="button" className="acct-link" disabled={signingIn} onClick={() => switchTo("password")}>
            Use your password instead
          </button>
        </>
      )}
      {mode === "code" && (
        <>
          <input
            ref={focused}
            className="field acct-code"
            type="text"
            name="code"
            inputMode="numeric"
            autoComplete="one-time-code"
            placeholder="6-digit code"
            aria-label="Code"
            value={code}
            disabled={signingIn}
            onChange={typed(setCode)}
          />
          <button type="submit" className="btn primary acct-wide" disabled={!canVerify}>
            {signingIn ? "Verifying…" : "Verify code"}
          </button>
          <p className="acct-note">
            Sent to <strong>{email}</strong>. Click the link in the email, or enter the code above.
          </p>
          <button type="button" className="acct-link" disabled={signingIn} onClick={() => switchTo("link")}>
            Use a different email
          </button>
        </>
      )}
      {signInError && (
        <p className="acct-error" role="alert">
          {signInError}
        </p>
      )}
    </form>
  );
}
