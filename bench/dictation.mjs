// Dictation in the real application: from the second press of the hot key to the last character typed into
// another program's text field, after a 5-second phrase played into the virtual microphone. The baseline is the
// sidecar's own decode time of the same phrase, asked of it in the same run (what the last chunk must wait for
// in any case); the flow's own share is the difference, with a target under 300 ms.
// The recogniser is a generated Whisper model of the base shape: the real compute cost, a known text.
// Prints every round, the medians and a RESULT line for bench/run.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import {
  BIN_DIR,
  invokeInPage,
  launchApp,
  switchToView,
} from "../tests/e2e/lib/app.mjs";
import {
  monotonicMicros,
  play,
  pressKeys,
  speech,
  TextField,
  virtualMicrophone,
} from "../tests/e2e/lib/desktop.mjs";
import { until } from "../tests/e2e/lib/screens.mjs";
import { median, printResult } from "./lib/results.mjs";

const ROUNDS = Number(process.env.ORLAVINTH_BENCH_ROUNDS ?? 5);
const KEY = "ctrl+shift+v";
const TYPED = "Hello, world.";
const PHRASE =
  "This phrase lasts about five seconds, spoken into the microphone for the dictation benchmark.";

function wavSeconds(path) {
  const out = execFileSync(
    "ffprobe",
    ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
    {
      encoding: "utf8",
    },
  );
  return Number(out.trim());
}

const chunkFiles = (folder) =>
  new Set(
    readdirSync(folder, { recursive: true }).filter((p) =>
      String(p).split("/").at(-1).startsWith("live_chunk_"),
    ),
  );

async function main() {
  const work = mkdtempSync(join(tmpdir(), "orlavinth-bench-dictation-"));
  const temp = join(work, "tmp");
  const runtime = join(work, "runtime");
  mkdirSync(temp);
  mkdirSync(runtime, { mode: 0o700 });
  const whisper = join(work, "data", "Orlavinth", "models", "whisper");
  mkdirSync(whisper, { recursive: true });
  execFileSync(join(BIN_DIR, "make_tiny_whisper"), [
    join(whisper, "ggml-tiny.bin"),
    "--shape",
    "base",
    ...[" Hello", " comma", " world", " period"].flatMap((w) => ["--word", w]),
  ]);
  const phrase = speech(PHRASE, join(work, "phrase.wav"));
  console.log(`phrase: ${wavSeconds(phrase).toFixed(2)} s`);

  const removeMicrophone = virtualMicrophone();
  const app = await launchApp({
    env: {
      XDG_CONFIG_HOME: join(work, "config"),
      XDG_DATA_HOME: join(work, "data"),
      XDG_RUNTIME_DIR: runtime,
      TMPDIR: temp,
    },
  });
  let field;
  try {
    const { driver } = app;
    await switchToView(driver, "");
    await until("the installed model", async () =>
      driver.executeScript(
        `return (JSON.parse(localStorage.getItem("orlavinth.app.preferences.v1") || "{}").model || {}).id === "whisper-tiny"`,
      ),
    );
    await sleep(500);
    field = await TextField.start();

    const decode = async () => {
      const reply = await invokeInPage(driver, "transcribe", {
        options: { path: phrase, lang: null, translate: false },
      });
      if (!reply.ok)
        throw new Error(`transcribe failed: ${JSON.stringify(reply)}`);
      return reply.value.processing_time_sec * 1000;
    };
    const dictationStates = () =>
      driver.executeScript(
        "return (window.__seen || []).filter((e) => e.event === 'dictation:state').map((e) => e.payload.state)",
      );

    const dictate = async () => {
      await field.setText("");
      field.activate();
      await driver.executeScript(
        `window.__seen = [];
         if (!window.__recording) {
           window.__recording = true;
           window.addEventListener("orlavinth:event", (e) => window.__seen.push({ at: Date.now(), ...JSON.parse(e.detail) }));
         }`,
      );
      pressKeys(KEY);
      await until("listening", async () =>
        (await dictationStates()).includes("listening"),
      );
      await play(phrase);
      // The press comes as the chunk with the phrase's end goes to the recogniser, as a user stops talking.
      const before = chunkFiles(temp);
      const deadline = Date.now() + 3000;
      let waited = false;
      while (Date.now() < deadline) {
        if ([...chunkFiles(temp)].some((p) => !before.has(p))) {
          waited = true;
          break;
        }
        await sleep(5);
      }
      const watch = field.watch([...TYPED].length);
      const pressed = monotonicMicros();
      const pressedAt = Date.now();
      pressKeys(KEY);
      const reached = await watch.reached(60_000);
      await until(
        "idle",
        async () => (await dictationStates()).at(-1) === "idle",
      );
      const text = await field.text();
      if (text !== TYPED) throw new Error(`typed ${JSON.stringify(text)}`);
      const ms = (reached - pressed) / 1000;
      // After the press, the time the recogniser still needed for the last chunk: the rest is the flow's.
      const seen = await driver.executeScript("return window.__seen");
      const lastSegment =
        seen.filter((e) => e.event === "live_segment").at(-1)?.at ?? pressedAt;
      const recognising = Math.max(0, lastSegment - pressedAt);
      const after = (pick) => {
        const e = seen.find((x) => x.at >= pressedAt && pick(x));
        return e ? `${e.at - pressedAt}` : "-";
      };
      const steps =
        `hot key ${after((e) => e.event === "dictation:state" && e.payload.state === "transcribing")}, ` +
        `session ended ${after((e) => e.event === "live_session_ended")}, ` +
        `idle ${after((e) => e.event === "dictation:state" && e.payload.state === "idle")} ms after the press`;
      return { ms, recognising, waited, steps };
    };

    await dictate(); // warm-up: the first start loads the model into the sidecar
    const ours = [];
    const base = [];
    const flow = [];
    for (let round = 0; round < ROUNDS; round++) {
      // Taking turns to go first.
      let d;
      let b;
      if (round % 2 === 0) {
        d = await dictate();
        b = await decode();
      } else {
        b = await decode();
        d = await dictate();
      }
      ours.push(d.ms);
      base.push(b);
      flow.push(d.ms - d.recognising);
      const note = d.waited
        ? ""
        : " (no new chunk within 3 s of the phrase's end: pressed then)";
      console.log(
        `round ${round + 1}: press to last character ${d.ms.toFixed(0)} ms (of which the last chunk's ` +
          `recognition ${d.recognising.toFixed(0)} ms), decode of the phrase ${b.toFixed(0)} ms${note}; ${d.steps}`,
      );
    }
    const o = median(ours);
    const b = median(base);
    const added = median(ours.map((x, i) => x - base[i]));
    console.log(
      `median: press to last character ${o.toFixed(0)} ms, decode of the phrase ${b.toFixed(0)} ms, ` +
        `difference ${added.toFixed(0)} ms; beyond recognition the flow took ${median(flow).toFixed(0)} ms`,
    );
    // The decode is what the last chunk waits for in any case: a floor, not the same work.
    printResult(
      "dictation: second press to last character vs sidecar decode",
      ours,
      base,
      "ms",
      {
        kind: "bound",
        target: `added <= 300 ms (${added.toFixed(0)})`,
        digits: 0,
      },
    );
  } finally {
    await field?.stop();
    await app.quit();
    removeMicrophone();
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
