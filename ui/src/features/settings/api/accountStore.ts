// Whether the user is signed in to the account service, and the ways of signing in the core offers: password,
// an e-mailed code, and a browser sign-in (or e-mailed link) that comes back through the deep link
// "orlavinth://auth/callback". One store per window, in memory only: the session itself is the core's.
import { create } from "zustand";
import {
  beginSignIn,
  completeSignIn,
  errorText,
  getAccountStatus,
  onDeepLink,
  openExternal,
  sendEmailCode,
  signInWithPassword as passwordSignIn,
  signOutAccount,
  verifyEmailCode,
  type AccountStatus,
} from "../../../backend";

/** How long a browser sign-in may take before the form gives up on it. */
export const BROWSER_SIGN_IN_TIMEOUT_MS = 300_000;
export const GENERIC_ERROR = "Something went wrong. Please try again.";
export const NOT_COMPLETED = "Sign-in was not completed. Please try again.";

export interface AccountState {
  account: AccountStatus | null;
  signingIn: boolean;
  signInError: string;
  refresh: () => Promise<void>;
  signIn: (provider?: string) => Promise<void>;
  handleCallback: (url: string) => Promise<void>;
  signInWithPassword: (email: string, password: string) => Promise<boolean>;
  sendCode: (email: string) => Promise<boolean>;
  verifyCode: (email: string, code: string) => Promise<boolean>;
  signOut: () => Promise<void>;
  clearSignInError: () => void;
}

const failureText = (error: unknown) => errorText(error, GENERIC_ERROR);

// At most one browser sign-in waits for its deep link.
let signInTimer: ReturnType<typeof setTimeout> | undefined;
function cancelSignInTimer(): void {
  if (signInTimer !== undefined) clearTimeout(signInTimer);
  signInTimer = undefined;
}

export function createAccountStore() {
  return create<AccountState>()((set, get) => {
    // A step of the password and code flows: signingIn around it, the error text on failure.
    const step = async (run: () => Promise<unknown>, thenRefresh: boolean): Promise<boolean> => {
      set({ signingIn: true, signInError: "" });
      try {
        await run();
        if (thenRefresh) await get().refresh();
        return true;
      } catch (error) {
        set({ signInError: failureText(error) });
        return false;
      } finally {
        set({ signingIn: false });
      }
    };

    return {
      account: null,
      signingIn: false,
      signInError: "",

      refresh: async () => {
        try {
          set({ account: await getAccountStatus() });
        } catch {
          // the last known status stays
        }
      },

      signIn: async (provider) => {
        if (get().signingIn) return;
        set({ signingIn: true, signInError: "" });
        try {
          const url = await beginSignIn(provider ?? null);
          await openExternal(url);
          cancelSignInTimer();
          signInTimer = setTimeout(() => {
            signInTimer = undefined;
            if (get().signingIn) set({ signingIn: false, signInError: NOT_COMPLETED });
          }, BROWSER_SIGN_IN_TIMEOUT_MS);
        } catch (error) {
          set({ signingIn: false, signInError: failureText(error) });
        }
      },

      handleCallback: async (url) => {
        cancelSignInTimer();
        try {
          await completeSignIn(url);
          set({ signInError: "" });
          await get().refresh();
        } catch (error) {
          set({ signInError: failureText(error) });
        } finally {
          set({ signingIn: false });
        }
      },

      signInWithPassword: (email, password) => step(() => passwordSignIn(email, password), true),
      sendCode: (email) => step(() => sendEmailCode(email), false),
      verifyCode: (email, code) => step(() => verifyEmailCode(email, code), true),

      signOut: async () => {
        try {
          await signOutAccount();
          set({ signInError: "" });
        } catch (error) {
          set({ signInError: failureText(error) });
        }
        await get().refresh();
      },

      clearSignInError: () => set({ signInError: "" }),
    };
  });
}

export const useAccount = createAccountStore();

/**
 * Passes every sign-in callback link the core hands over to `handleCallback`; called once by the main shell.
 * The returned function undoes it (also when the listener is only registered afterwards) and cancels a pending
 * browser sign-in's timer.
 */
export function installAccountDeepLinks(store: typeof useAccount = useAccount): () => void {
  let undone = false;
  let off: (() => void) | undefined;
  onDeepLink((url) => {
    if (url.includes("auth/callback")) void store.getState().handleCallback(url);
  }).then(
    (unlisten) => {
      if (undone) unlisten();
      else off = unlisten;
    },
    () => {},
  );
  return () => {
    undone = true;
    off?.();
    off = undefined;
    cancelSignInTimer();
  };
}
