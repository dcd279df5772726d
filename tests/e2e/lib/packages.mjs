// The build's packages as cpack makes them, and what a running copy of the program has loaded.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { BIN_DIR } from "./app.mjs";

export const REPO = fileURLToPath(new URL("../../..", import.meta.url));
export const BUILD_DIR = dirname(BIN_DIR);

// Runs cpack with one generator ("TGZ", "DEB") into `folder`, a folder of the caller's own (suites running side by
// side package into folders of their own), and returns the path of the package it wrote.
export function makePackage(generator, folder) {
  execFileSync("cpack", ["--config", join(BUILD_DIR, "CPackConfig.cmake"), "-G", generator, "-B", folder]);
  const suffix = { TGZ: ".tar.gz", DEB: ".deb" }[generator];
  const made = readdirSync(folder).filter((name) => name.endsWith(suffix));
  if (made.length !== 1) throw new Error(`cpack -G ${generator} wrote ${made.join(", ") || "nothing"}`);
  return join(folder, made[0]);
}

// The processes whose program is the file `exe` (a copy started by path; it is exec'd in place when it restarts).
export function processesOf(exe) {
  const pids = [];
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === exe) pids.push(Number(pid));
    } catch {
      // not ours, or gone
    }
  }
  return pids;
}

// The files of the shared objects named `name` that the process has mapped.
export function mappedLibraries(pid, name) {
  const paths = new Set();
  for (const line of readFileSync(`/proc/${pid}/maps`, "utf8").split("\n")) {
    const path = line.split(/\s+/).slice(5).join(" ");
    if (path.split("/").pop() === name) paths.add(path);
  }
  return [...paths];
}
