// The Account tab's section: the signed-in view with sign-out, or the sign-in form. Nothing while the account
// service is not configured. Shown afresh each time the tab opens, which asks the core for the status.
import { useEffect, useState } from "react";
import { useAccount } from "../api/accountStore";
import { SignInForm } from "./SignInForm";

function PersonIcon() {
  return (
    <svg
      width={16}
      height={16}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <circle cx="12" cy="8" r="4" />
      <path d="M4 21a8 8 0 0 1 16 0" />
    </svg>
  );
}

export function AccountSection() {
  const account = useAccount((s) => s.account);
  const refresh = useAccount((s) => s.refresh);
  const signOut = useAccount((s) => s.signOut);
  const signInError = useAccount((s) => s.signInError);
  const [signingOut, setSigningOut] = useState(false);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  if (!account || !account.configured) return null;

  if (account.signed_in) {
    const onSignOut = async () => {
      setSigningOut(true);
      try {
        await signOut();
      } finally {
        setSigningOut(false);
      }
    };
    return (
      <div className="acct-section" data-account="signed-in">
        <section className="set-group">
          <h3 className="set-group-h">Account</h3>
          <div className="inset-list">
            <div className="inset-row settings-row">
              <span className="settings-row-icon">
                <PersonIcon />
              </span>
              <div className="settings-row-text">
                <div className="settings-row-label">Signed in</div>
              </div>
              <div className="settings-row-trail">Yes</div>
            </div>
          </div>
        </section>
        <button type="button" className="btn acct-wide" disabled={signingOut} onClick={() => void onSignOut()}>
          Sign out
        </button>
        {signInError && (
          <p className="acct-error" role="alert">
            {signInError}
          </p>
        )}
      </div>
    );
  }

  return (
    <div className="acct-section" data-account="signed-out">
      <h3 className="set-group-h">Sign in</h3>
      <SignInForm />
    </div>
  );
}
