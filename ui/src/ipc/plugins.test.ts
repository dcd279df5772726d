import { convertFileSrc, mediaUrl } from "./asset";
import { fromBase64, toBase64 } from "./bytes";
import { BaseDirectory, create, readFile, readTextFileLines, stat, writeFile } from "./fs";
import { fetch } from "./http";
import { openUrl } from "./opener";
import { Store } from "./store";
import { type Answer, fakeCore, ok, stopFakeCores } from "./testing/fakeCore";
import { PATIENCE } from "../testing/waits";

afterEach(stopFakeCores);

const enc = (text: string) => toBase64(new TextEncoder().encode(text));

describe("bytes", () => {
  it("round-trips every byte value and large buffers", () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(fromBase64(toBase64(all))).toEqual(all);
    expect(toBase64(new TextEncoder().encode("hi"))).toBe("aGk=");
    const big = new Uint8Array(40_000).fill(7);
    expect(fromBase64(toBase64(big))).toEqual(big);
  });
});

describe("fs", () => {
  it("sends bytes as base64 and decodes them back", async () => {
    const core = fakeCore((cmd) => (cmd === "plugin:fs|read_file" ? ok("AAH/") : ok()));
    await writeFile("/tmp/a.bin", new Uint8Array([0, 1, 255]), { mode: 0o600 });
    expect(await readFile("a.bin", { baseDir: BaseDirectory.AppData })).toEqual(new Uint8Array([0, 1, 255]));
    expect(core.calls).toEqual([
      { cmd: "plugin:fs|write_file", args: { path: "/tmp/a.bin", data: "AAH/", options: { mode: 0o600 } } },
      { cmd: "plugin:fs|read_file", args: { path: "a.bin", options: { baseDir: 14 } } },
    ]);
    core.stop();
  });

  it("reads lines until the end and closes the file when the loop stops early", async () => {
    const lines = ["one", "two", "three"];
    const core = fakeCore((cmd) => {
      if (cmd === "plugin:fs|read_text_file_lines") return ok(7);
      if (cmd === "plugin:fs|read_text_file_lines_next") {
        const line = lines.shift();
        return ok(line === undefined ? [null, true] : [line, false]);
      }
      return ok();
    });
    const seen: string[] = [];
    for await (const line of await readTextFileLines("/x.txt")) seen.push(line);
    expect(seen).toEqual(["one", "two", "three"]);
    expect(core.calls.some((c) => c.cmd === "plugin:resources|close")).toBe(false);

    lines.push("a", "b");
    for await (const line of await readTextFileLines("/x.txt")) {
      seen.push(line);
      break;
    }
    expect(core.calls.at(-1)).toEqual({ cmd: "plugin:resources|close", args: { rid: 7 } });
    core.stop();
  });

  it("writes through a handle and turns times into dates", async () => {
    const core = fakeCore((cmd, args) => {
      if (cmd === "plugin:fs|create") return ok(3);
      if (cmd === "plugin:fs|write") return ok(fromBase64(args.data as string).length);
      if (cmd === "plugin:fs|stat") return ok({ isFile: true, size: 2, mtime: 1000, atime: null, birthtime: null });
      return ok();
    });
    const file = await create("/f");
    expect(await file.write(new TextEncoder().encode("hey"))).toBe(3);
    await file.close();
    const info = await stat("/f");
    expect(info.mtime).toEqual(new Date(1000));
    expect(info.atime).toBeNull();
    core.stop();
  });
});

describe("http fetch", () => {
  it("streams the body and sends the request as the core expects it", async () => {
    const chunks = [
      { data: enc("hel"), done: false },
      { data: "", done: false },
      { data: enc("lo"), done: true },
    ];
    const core = fakeCore((cmd) => {
      if (cmd === "plugin:http|fetch") return ok(1);
      if (cmd === "plugin:http|fetch_send")
        return ok({ status: 201, statusText: "Created", url: "http://127.0.0.1/x", headers: [["x-a", "1"]], rid: 2 });
      if (cmd === "plugin:http|fetch_read_body") return ok(chunks.shift());
      return ok();
    });
    const response = await fetch("http://127.0.0.1/in", { method: "post", body: "hi", headers: { "X-Key": "k" } });
    expect(response.status).toBe(201);
    expect(response.url).toBe("http://127.0.0.1/x");
    expect(response.headers.get("x-a")).toBe("1");
    expect(await response.text()).toBe("hello");
    const config = (core.calls[0].args as { clientConfig: Record<string, unknown> }).clientConfig;
    expect(config.method).toBe("POST");
    expect(config.data).toBe(enc("hi"));
    expect(config.headers).toEqual(
      expect.arrayContaining([
        ["x-key", "k"],
        ["content-type", "text/plain;charset=UTF-8"],
      ]),
    );
    core.stop();
  });

  it("cancels the request before its head and the body after it", async () => {
    let releaseSend: (a: Answer) => void = () => {};
    const core = fakeCore((cmd) => {
      if (cmd === "plugin:http|fetch") return ok(1);
      if (cmd === "plugin:http|fetch_send") return new Promise<Answer>((r) => (releaseSend = r));
      if (cmd === "plugin:http|fetch_cancel") {
        releaseSend({ ok: false, error: "Request cancelled" });
        return ok();
      }
      return ok();
    });
    const controller = new AbortController();
    const pending = fetch("http://127.0.0.1/slow", { signal: controller.signal });
    await vi.waitFor(() => expect(core.calls.map((c) => c.cmd)).toContain("plugin:http|fetch_send"), PATIENCE);
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(core.calls.map((c) => c.cmd)).toContain("plugin:http|fetch_cancel");
    core.stop();

    const bodyCore = fakeCore((cmd) => {
      if (cmd === "plugin:http|fetch") return ok(1);
      if (cmd === "plugin:http|fetch_send") return ok({ status: 200, statusText: "OK", url: "u", headers: [], rid: 5 });
      if (cmd === "plugin:http|fetch_read_body") return ok({ data: enc("x"), done: false });
      return ok();
    });
    const second = new AbortController();
    const response = await fetch("http://127.0.0.1/endless", { signal: second.signal });
    const reader = response.body!.getReader();
    expect(Array.from((await reader.read()).value!)).toEqual([120]);
    second.abort();
    await expect(reader.read()).rejects.toMatchObject({ name: "AbortError" });
    expect(bodyCore.calls.filter((c) => c.cmd === "plugin:http|fetch_cancel_body")).toEqual([
      { cmd: "plugin:http|fetch_cancel_body", args: { rid: 5 } },
    ]);
    bodyCore.stop();
  });

  it("passes the core's refusal on", async () => {
    const core = fakeCore(() => ({ ok: false, error: "scheme file not supported" }));
    await expect(fetch("file:///etc/passwd")).rejects.toBe("scheme file not supported");
    core.stop();
  });
});

describe("store and opener", () => {
  it("tells a missing key from a stored null", async () => {
    const values: Record<string, unknown> = { present: null };
    const core = fakeCore((cmd, args) => {
      if (cmd === "plugin:store|load") return ok(9);
      if (cmd === "plugin:store|get") {
        const key = args.key as string;
        return ok([values[key] ?? null, key in values]);
      }
      return ok();
    });
    const store = await Store.load("settings.json", { defaults: { theme: "light" } });
    expect(await store.get("present")).toBeNull();
    expect(await store.get("absent")).toBeUndefined();
    await store.set("k", undefined);
    expect(core.calls[0]).toEqual({
      cmd: "plugin:store|load",
      args: { path: "settings.json", options: { defaults: { theme: "light" } } },
    });
    expect(core.calls.at(-1)).toEqual({ cmd: "plugin:store|set", args: { rid: 9, key: "k", value: null } });
    core.stop();
  });

  it("opens links and encodes asset paths whole", async () => {
    const core = fakeCore(() => ok());
    await openUrl(new URL("mailto:a@b.c"));
    expect(core.calls).toEqual([{ cmd: "plugin:opener|open_url", args: { url: "mailto:a@b.c" } }]);
    expect(convertFileSrc("/home/me/Recording #1.wav")).toBe("asset://localhost/%2Fhome%2Fme%2FRecording%20%231.wav");
    core.stop();
  });

  it("gives media the relay's address, asked once and again after a failure", async () => {
    const answers = [new Response("down", { status: 503 }), new Response("http://127.0.0.1:5/t/")];
    const asked = vi.fn((_url: string) => Promise.resolve(answers.shift()!));
    vi.stubGlobal("fetch", asked);
    try {
      await expect(mediaUrl("/a.wav")).rejects.toThrow(/503/);
      expect(await mediaUrl("/home/me/Recording #1.wav")).toBe(
        "http://127.0.0.1:5/t/%2Fhome%2Fme%2FRecording%20%231.wav",
      );
      expect(await mediaUrl("/b.mp3")).toBe("http://127.0.0.1:5/t/%2Fb.mp3");
      expect(asked.mock.calls.map(([url]) => url)).toEqual(["asset://localhost/", "asset://localhost/"]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
