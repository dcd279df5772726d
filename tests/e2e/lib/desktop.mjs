// The test desktop around the application: a virtual microphone fed from the null sink, spoken sentences played
// into it, audio files of noise, keys pressed as a user does, and another program's text field to type into.
import { execFileSync, spawn } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { BIN_DIR } from "./app.mjs";

const SINK = process.env.ORLAVINTH_TEST_SINK ?? "test_sink";

/** A microphone that hears whatever plays into the test sink; the default input. Resolves to its remover. */
export function virtualMicrophone() {
  const id = execFileSync(
    "pactl",
    [
      "load-module",
      "module-remap-source",
      `master=${SINK}.monitor`,
      "source_name=test_mic",
      "source_properties=device.description=Test-Mic",
    ],
    { encoding: "utf8" },
  ).trim();
  execFileSync("pactl", ["set-default-source", "test_mic"]);
  return () => execFileSync("pactl", ["unload-module", id]);
}

/** Writes `text` spoken by espeak-ng to `wav`. */
export function speech(text, wav) {
  execFileSync("espeak-ng", ["-s", "150", "-w", wav, text]);
  return wav;
}

/** Writes `seconds` of mono 16 kHz noise to `wav`: long enough audio that needs no speech in it. */
export function noise(wav, seconds = 120) {
  const source = `anoisesrc=d=${seconds}:r=16000:a=0.1`;
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-f",
    "lavfi",
    "-i",
    source,
    "-ac",
    "1",
    "-c:a",
    "pcm_s16le",
    wav,
  ]);
  return wav;
}

/** Plays a WAV file into the test sink; resolves when it has been played. */
export function play(wav) {
  return new Promise((resolve, reject) => {
    const child = spawn("paplay", ["-d", SINK, wav], { stdio: "ignore" });
    child.once("error", reject);
    child.once("exit", (code) => (code === 0 ? resolve() : reject(new Error(`paplay exited with ${code}`))));
  });
}

/** Presses a key combination through the X server, as the keyboard would (e.g. "ctrl+shift+v"). */
export function pressKeys(combo) {
  execFileSync("xdotool", ["key", "--clearmodifiers", combo]);
}

/** Microseconds on the monotonic clock, as the text field reports them. */
export const monotonicMicros = () => Number(process.hrtime.bigint() / 1000n);

/** Resolves with the path of the first file under `folder` whose name starts with `prefix`, polling every 5 ms. */
export async function firstFile(folder, prefix, timeoutMs = 60_000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    try {
      const found = readdirSync(folder, { recursive: true }).find((p) =>
        String(p).split("/").at(-1).startsWith(prefix),
      );
      if (found) return join(folder, String(found));
    } catch {
      // the folder is not there yet
    }
    await sleep(5);
  }
  throw new Error(`no ${prefix}* file under ${folder}`);
}

/**
 * The text-field program of the keyboard tests (tests/integration/keyboard/text_field_app.cpp): one focused
 * multi-line field, driven line by line. `start()` resolves once its window has the keyboard focus.
 */
export class TextField {
  static async start() {
    const field = new TextField();
    await field.next("READY");
    // The window manager may have put another window in front meanwhile.
    field.activate();
    return field;
  }

  constructor() {
    this.child = spawn(join(BIN_DIR, "..", "tests", "text_field_app"), [], { stdio: ["pipe", "pipe", "inherit"] });
    this.lines = [];
    this.waiting = null;
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      this.lines.push(line);
      this.waiting?.();
    });
  }

  /** Gives the field's window the keyboard focus again. */
  activate() {
    this.window ??= this.findWindow();
    execFileSync("xdotool", ["windowactivate", "--sync", this.window]);
  }

  // The search walks every window; one that goes away meanwhile fails it, so it is tried again.
  findWindow() {
    for (let attempt = 0; ; attempt++) {
      try {
        const args = ["search", "--sync", "--pid", String(this.child.pid), "--name", "text field"];
        return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
          .trim()
          .split("\n")
          .at(-1);
      } catch (error) {
        if (attempt >= 20) throw error;
      }
    }
  }

  /** The next line starting with `prefix`, without it. */
  async next(prefix, timeoutMs = 30_000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const at = this.lines.findIndex((l) => l.startsWith(prefix));
      if (at >= 0) return this.lines.splice(at, 1)[0].slice(prefix.length).trim();
      const left = until - Date.now();
      if (left <= 0) throw new Error(`the text field did not answer ${prefix}`);
      await Promise.race([new Promise((r) => (this.waiting = r)), sleep(left)]);
    }
  }

  async request(line, answer) {
    this.child.stdin.write(`${line}\n`);
    return this.next(answer);
  }

  async text() {
    return JSON.parse(await this.request("get", "TEXT"));
  }

  async setText(text) {
    await this.request(`set ${JSON.stringify(text)}`, "OK");
  }

  async selectAll() {
    await this.request("select-all", "OK");
  }

  /** Asks to be told when the field holds `count` characters; `reached()` then resolves to that moment (µs). */
  watch(count) {
    this.child.stdin.write(`watch ${count}\n`);
    return { reached: async (timeoutMs) => Number(await this.next("REACHED", timeoutMs)) };
  }

  /** Waits until the field holds `expected`; resolves with what it holds in the end. */
  async waitForText(expected, timeoutMs = 30_000) {
    const until = Date.now() + timeoutMs;
    let text = await this.text();
    while (text !== expected && Date.now() < until) {
      await sleep(50);
      text = await this.text();
    }
    return text;
  }

  async stop() {
    this.child.stdin.end();
    if (this.child.exitCode === null) await new Promise((r) => this.child.once("exit", r));
  }
}
