// Local files for <audio>, <video> and <img>: served by the core's asset protocol with byte ranges, so media can
// seek.

/** The URL under which the web view loads the local file at `path` (absolute). */
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
