// The Account tab's section: sign-in state and the ways of signing in.
export function AccountSection() {
  return null;
}
