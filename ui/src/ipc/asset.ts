// Local files for <audio>, <video> and <img>: served by the core's asset protocol with byte ranges, so media can
// seek. The web view's media player loads no custom scheme, so media goes through the core's loopback relay,
// whose address the asset protocol itself gives.

/** The URL under which the web view loads the local file at `path` (absolute); not for `<audio>`/`<video>`. */
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

let relayBase: Promise<string> | undefined;

/** A URL that `<audio>` and `<video>` can play and seek for the local file at `path` (absolute). */
export async function mediaUrl(path: string): Promise<string> {
  relayBase ??= fetch("asset://localhost/").then(async (res) => {
    if (!res.ok) throw new Error(`the media relay is not available (${res.status})`);
    return res.text();
  });
  try {
    return (await relayBase) + encodeURIComponent(path);
  } catch (error) {
    relayBase = undefined; // ask again next time
    throw error;
  }
}
