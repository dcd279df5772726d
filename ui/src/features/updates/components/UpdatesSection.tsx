// The "Updates" section at the end of the General tab.
export function UpdatesSection() {
  return null;
}
