// The dictation pill: it only listens to the dictation and rewrite states.
export function DictationPill() {
  return <main className="app app--dictation" />;
}
