// A fetch() that runs in the core (no CORS, any http/https URL of the HTTP plug-in's scope) and answers a standard
// Response whose body streams chunk by chunk. An AbortSignal cancels the request or its body.
import { invoke } from "./bridge";
import { fromBase64, toBase64 } from "./bytes";

export interface CoreFetchInit extends RequestInit {
  /** 0: a redirect is the response; default 10. */
  maxRedirections?: number;
  /** Milliseconds to wait for the connection. */
  connectTimeout?: number;
}

interface FetchHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

interface BodyChunk {
  data: string;
  done: boolean;
}

const NULL_BODY_STATUSES = [101, 103, 204, 205, 304];

function abortError(signal: AbortSignal | null | undefined): unknown {
  return signal?.reason ?? new DOMException("Request cancelled", "AbortError");
}

// The request body as bytes, with the content type the browser would give it.
async function encodeBody(init: CoreFetchInit | undefined, headers: Headers): Promise<string | null> {
  if (init?.body === undefined || init.body === null) return null;
  const encoded = new Response(init.body);
  const type = encoded.headers.get("content-type");
  if (type && !headers.has("content-type")) headers.set("content-type", type);
  const bytes = new Uint8Array(await encoded.arrayBuffer());
  return bytes.length === 0 ? null : toBase64(bytes);
}

export async function fetch(input: string | URL, init?: CoreFetchInit): Promise<Response> {
  const signal = init?.signal;
  if (signal?.aborted) throw abortError(signal);
  const headers = new Headers(init?.headers);
  const data = await encodeBody(init, headers);
  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: {
      method: (init?.method ?? "GET").toUpperCase(),
      url: input.toString(),
      headers: Array.from(headers.entries()),
      data,
      maxRedirections: init?.maxRedirections,
      connectTimeout: init?.connectTimeout,
    },
  });
  const cancelRequest = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
  signal?.addEventListener("abort", cancelRequest, { once: true });
  if (signal?.aborted) cancelRequest();

  let head: FetchHead;
  try {
    head = await invoke<FetchHead>("plugin:http|fetch_send", { rid });
  } catch (e) {
    throw signal?.aborted ? abortError(signal) : e;
  } finally {
    signal?.removeEventListener("abort", cancelRequest);
  }

  let finished = false;
  const cancelBody = () => {
    if (finished) return;
    finished = true;
    void invoke("plugin:http|fetch_cancel_body", { rid: head.rid }).catch(() => {});
  };
  let body: ReadableStream<Uint8Array> | null = null;
  if (NULL_BODY_STATUSES.includes(head.status)) {
    cancelBody();
  } else {
    body = new ReadableStream<Uint8Array>({
      start(controller) {
        signal?.addEventListener(
          "abort",
          () => {
            if (finished) return;
            cancelBody();
            controller.error(abortError(signal));
          },
          { once: true },
        );
      },
      async pull(controller) {
        // A pull must deliver something or end the stream, or a waiting reader is never answered.
        for (;;) {
          let chunk: BodyChunk;
          try {
            chunk = await invoke<BodyChunk>("plugin:http|fetch_read_body", { rid: head.rid });
          } catch (e) {
            if (finished) return; // cancelled meanwhile; the stream already ended
            finished = true;
            controller.error(e);
            return;
          }
          const bytes = fromBase64(chunk.data);
          if (bytes.length > 0) controller.enqueue(bytes);
          if (chunk.done) {
            finished = true;
            controller.close();
            return;
          }
          if (bytes.length > 0) return;
        }
      },
      cancel() {
        cancelBody();
      },
    });
  }
  const response = new Response(body, { status: head.status, statusText: head.statusText, headers: head.headers });
  Object.defineProperty(response, "url", { value: head.url });
  return response;
}
