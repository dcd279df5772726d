// Moves a media element's play position (kept out of components, whose state values stay untouched).
export function moveMedia(el: HTMLMediaElement, seconds: number): void {
  el.currentTime = seconds;
}
