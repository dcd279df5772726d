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
  return call<AccountStatus>("account_status");
}
/** The authorisation URL to open in the browser. */
export const beginSignIn = (provider?: string | null) => call<string>("begin_sign_in", { provider: provider ?? null });
export const completeSignIn = (callbackUrl: string) => call<unknown>("complete_sign_in", { callbackUrl });
export const signInWithPassword = (email: string, password: string) =>
  call<unknown>("sign_in_with_password", { email, password });
export const sendEmailCode = (email: string) => call<null>("send_email_code", { email });
export const verifyEmailCode = (email: string, code: string) => call<unknown>("verify_email_code", { email, code });
export const signOutAccount = () => call<null>("sign_out");
