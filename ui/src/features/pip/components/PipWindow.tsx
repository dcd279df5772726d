// The floating live window: it only listens to the main window's events.
export function PipWindow() {
  return <main className="app app--pip" />;
}
