import { roleFromHash, type WindowRole } from "./role";

export function App({ role = roleFromHash(window.location.hash) }: { role?: WindowRole }) {
  return (
    <main className={`app app--${role}`}>
      <h1>Orlavinth</h1>
    </main>
  );
}
