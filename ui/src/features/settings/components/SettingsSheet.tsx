// The Settings sheet, drawn over the main window while a tab is open.
export function SettingsSheet() {
  return null;
}
