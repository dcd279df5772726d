// The account: sign-in by browser, e-mailed code or password, and the session's status.
import { call, isDesktopShell } from "./core";

export interface AccountStatus {
  signed_in: boolean;
  configured: boolean;
  [field: string]: unknown;
}

/** The account's status; signed out and not configured in a plain browser. */
export async function getAccountStatus(): Promise<AccountStatus> {
  if (!isDesktopShell()) return { signed_in: false, configured: false };
  return call("account_status") as Promise<AccountStatus>;
}
/** The authorisation URL to open in the browser. */
export const beginSignIn = (provider?: string | null) =>
  call("begin_sign_in", { provider: provider ?? null }) as Promise<string>;
export const completeSignIn = (callbackUrl: string) => call("complete_sign_in", { callbackUrl });
export const signInWithPassword = (email: string, password: string) =>
  call("sign_in_with_password", { email, password });
export const sendEmailCode = (email: string) => call("send_email_code", { email }) as Promise<null>;
export const verifyEmailCode = (email: string, code: string) => call("verify_email_code", { email, code });
export const signOutAccount = () => call("sign_out") as Promise<null>;
