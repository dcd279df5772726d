// The update check of the Settings sheet's General tab against a loopback update feed, on a copy of the program
// installed in a folder of the test's own: no update; an update offered, installed beside the copy and swapped
// in, after which the program restarts from the new copy; and archives that are refused with nothing changed.
// Last, a real release: scripts/release packs the build and signs the archive with a key pair made for the run, a
// copy unpacked from that archive installs it as an update, and refuses it with one byte changed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { generateKeyPairSync, createHash, randomBytes, sign } from "node:crypto";
import { linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { gzipSync } from "node:zlib";
import { By } from "selenium-webdriver";
import { BIN_DIR, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { BUILD_DIR, REPO, mappedLibraries, processesOf } from "../lib/packages.mjs";
import { buttonText, click, inBothPalettes, until, waitForText } from "../lib/screens.mjs";

// --- minisign signatures made with a key pair of this run ---
function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const id = randomBytes(8);
  const keyLine = Buffer.concat([Buffer.from("Ed"), id, raw]).toString("base64");
  const setting = Buffer.from(`untrusted comment: minisign public key\n${keyLine}\n`).toString("base64");
  const signFile = (data) => {
    const hash = createHash("blake2b512").update(data).digest();
    const signature = sign(null, hash, privateKey);
    const comment = "timestamp:1700000000";
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
    const text =
      "untrusted comment: signature from minisign secret key\n" +
      `${Buffer.concat([Buffer.from("ED"), id, signature]).toString("base64")}\n` +
      `trusted comment: ${comment}\n${global.toString("base64")}\n`;
    return Buffer.from(text).toString("base64");
  };
  return { setting, signFile };
}

// --- a .tar.gz written by hand, so that any entry can be made ---
function tarHeader(name, size, mode, type) {
  const h = Buffer.alloc(512);
  const put = (text, at, length) => h.write(text, at, length, "utf8");
  const octal = (n, length) => n.toString(8).padStart(length - 1, "0");
  put(name, 0, 100);
  put(`${octal(mode, 8)}\0`, 100, 8);
  put(`${octal(0, 8)}\0`, 108, 8);
  put(`${octal(0, 8)}\0`, 116, 8);
  put(`${octal(size, 12)}\0`, 124, 12);
  put(`${octal(1700000000, 12)}\0`, 136, 12);
  put("        ", 148, 8);
  put(type, 156, 1);
  put("ustar\0", 257, 6);
  put("00", 263, 2);
  let sum = 0;
  for (const byte of h) sum += byte;
  put(`${sum.toString(8).padStart(6, "0")}\0 `, 148, 8);
  return h;
}

function targz(entries) {
  const parts = [];
  for (const e of entries) {
    const data = e.data ?? Buffer.alloc(0);
    parts.push(tarHeader(e.name, e.type === "5" ? 0 : data.length, e.mode ?? 0o644, e.type ?? "0"));
    if (e.type !== "5" && data.length > 0) {
      parts.push(data, Buffer.alloc((512 - (data.length % 512)) % 512));
    }
  }
  parts.push(Buffer.alloc(1024));
  return gzipSync(Buffer.concat(parts), { level: 1 });
}

// --- the loopback feed ---
async function startFeed() {
  const bodies = new Map();
  const server = createServer((req, res) => {
    const body = bodies.get(req.url);
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-length": body.length }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    url: `${origin}/latest.json`,
    serve: (path, body) => bodies.set(path, Buffer.from(body)),
    publish(version, archive, signature) {
      bodies.set("/release.tar.gz", archive);
      const feed = {
        version,
        notes: `Version ${version}\nwith its notes`,
        pub_date: "2026-12-01T00:00:00Z",
        platforms: { "linux-x86_64": { url: `${origin}/release.tar.gz`, signature } },
      };
      bodies.set("/latest.json", Buffer.from(JSON.stringify(feed)));
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Every file below a folder as `show` tells it, and every folder, as sorted lines.
function tree(folder, show = contentOf, prefix = "") {
  const lines = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) lines.push(`${prefix}${entry.name}/`, ...tree(path, show, `${prefix}${entry.name}/`));
    else lines.push(`${prefix}${entry.name}=${show(path, entry.name)}`);
  }
  return lines.sort();
}
const contentOf = (path, name) => (name === "orlavinth" ? "program" : readFileSync(path, "utf8"));
// Size and inode: a file written again or swapped shows.
const identityOf = (path) => `${statSync(path).size} ${statSync(path).ino}`;

async function openUpdates(driver) {
  await switchToView(driver, "");
  // The way the user gets there: the sidebar's settings button opens the sheet on its General tab.
  await click(driver, By.css('nav [aria-label="Settings"]'));
  const section = await until("the Updates section", async () => {
    const found = await driver.findElements(By.css('[data-section="updates"]'));
    return found[0] ?? null;
  });
  await driver.executeScript("arguments[0].scrollIntoView()", section);
  return section;
}

const statusOf = (driver) =>
  driver.executeScript('return document.querySelector("[data-section=updates] [role=status]").textContent');

describe("updates through a loopback feed", () => {
  const key = minisignKey();
  let feed;
  let root;
  let install;
  let before1;

  before(async () => {
    feed = await startFeed();
    root = mkdtempSync(join(tmpdir(), "orlavinth-update-"));
    install = join(root, "apps", "orlavinth");
    mkdirSync(install, { recursive: true });
    linkSync(join(BIN_DIR, "orlavinth"), join(install, "orlavinth"));
    writeFileSync(join(install, "release.txt"), "1.0.0");
    before1 = tree(join(root, "apps"));
  });
  after(async () => {
    await feed.close();
    removeTree(root);
  });

  const launch = () =>
    launchApp({
      binary: join(install, "orlavinth"),
      env: { ORLAVINTH_UPDATE_FEED_URL: feed.url, ORLAVINTH_UPDATE_PUBLIC_KEY: key.setting },
    });
  const small = (extra = []) =>
    targz([
      { name: "orlavinth-1.0.1/", type: "5", mode: 0o755 },
      { name: "orlavinth-1.0.1/orlavinth", data: Buffer.from("#!/bin/sh\n"), mode: 0o755 },
      ...extra,
    ]);

  it("reports no update, and refuses bad archives with nothing changed", async () => {
    const app = await launch();
    try {
      await openUpdates(app.driver);
      await waitForText(app.driver, "Version 1.0.0");
      feed.publish("1.0.0", small(), key.signFile(small()));
      await click(app.driver, buttonText("Check for updates"));
      await until("no update", async () => (await statusOf(app.driver)) === "You are on the latest version");

      const good = small();
      const other = minisignKey();
      const escaping = small([{ name: "orlavinth-1.0.1/../../evil", data: Buffer.from("x") }]);
      const truncated = good.subarray(0, Math.floor(good.length / 2));
      const cases = [
        ["signed by another key", good, other.signFile(good), "The update is signed with a different key"],
        ["a truncated archive", truncated, key.signFile(truncated), "The update archive is damaged or incomplete"],
        [
          "an entry reaching outside",
          escaping,
          key.signFile(escaping),
          "Refusing the update: its entry orlavinth-1.0.1/../../evil reaches outside the installation",
        ],
      ];
      for (const [what, archive, signature, message] of cases) {
        feed.publish("1.0.1", archive, signature);
        await click(app.driver, buttonText("Check for updates"));
        await until(`the offer (${what})`, async () => (await statusOf(app.driver)) === "Version 1.0.1 is available");
        await click(app.driver, buttonText("Update now"));
        await until(`the refusal (${what})`, async () => (await statusOf(app.driver)) === message);
        if (what === "a truncated archive") await inBothPalettes(app.driver, "settings-update-refused");
        assert.deepEqual(tree(join(root, "apps")), before1, what);
        assert.deepEqual(readdirSync(root), ["apps"], what);
      }
      // Still running the same copy, and usable.
      assert.equal(await statusOf(app.driver), cases.at(-1)[3]);
    } finally {
      await app.quit();
    }
  });

  it("installs an offered update and restarts into it", async () => {
    const program = readFileSync(join(BIN_DIR, "orlavinth"));
    const release = targz([
      { name: "orlavinth-1.0.1/", type: "5", mode: 0o755 },
      { name: "orlavinth-1.0.1/orlavinth", data: program, mode: 0o755 },
      { name: "orlavinth-1.0.1/release.txt", data: Buffer.from("1.0.1") },
    ]);
    feed.publish("1.0.1", release, key.signFile(release));
    const exe = join(install, "orlavinth");
    const app = await launch();
    try {
      await openUpdates(app.driver);
      await click(app.driver, buttonText("Check for updates"));
      await until("the offer", async () => (await statusOf(app.driver)) === "Version 1.0.1 is available");
      await waitForText(app.driver, "Version 1.0.1\nwith its notes");
      await inBothPalettes(app.driver, "settings-update-offered");
      const pids = processesOf(exe);
      assert.equal(pids.length, 1);
      await click(app.driver, buttonText("Update now"));
      await until("the new copy in place", () => readFileSync(join(install, "release.txt"), "utf8") === "1.0.1", 1200);
      // The program ends and starts again from the new copy, whose start removes the copy it replaced; the
      // process is the same one, now running the swapped-in file.
      await until(
        "the replaced copy removed by the new start",
        () => readdirSync(join(root, "apps")).length === 1,
        1200,
      );
      assert.deepEqual(readdirSync(join(root, "apps")), ["orlavinth"]);
      assert.deepEqual(processesOf(exe), pids);
    } finally {
      await app.stopDriver();
      for (const pid of processesOf(exe)) process.kill(pid, "SIGTERM");
    }
  });
});

describe("a release made by scripts/release", () => {
  let feed;
  let root;
  let apps;
  let install;
  let published;
  let archive;
  let keySetting;

  before(async () => {
    feed = await startFeed();
    root = mkdtempSync(join(tmpdir(), "orlavinth-release-"));
    const keys = join(root, "keys");
    mkdirSync(keys);
    execFileSync("minisign", ["-G", "-W", "-p", join(keys, "release.pub"), "-s", join(keys, "release.key")], {
      stdio: "ignore",
    });
    keySetting = readFileSync(join(keys, "release.pub")).toString("base64");
    const out = join(root, "out");
    execFileSync(
      join(REPO, "scripts", "release"),
      ["-k", join(keys, "release.key"), "-u", `${feed.origin}/downloads/`, "-o", out, BUILD_DIR],
      { stdio: ["ignore", "ignore", "inherit"] },
    );
    published = JSON.parse(readFileSync(join(out, "latest.json"), "utf8"));
    const archivePath = join(out, "orlavinth-1.0.0-linux-x86_64.tar.gz");
    archive = readFileSync(archivePath);
    // Installed as a user would: the archive unpacked where they like.
    apps = join(root, "apps");
    mkdirSync(apps);
    execFileSync("tar", ["-xzf", archivePath, "-C", apps]);
    install = join(apps, "orlavinth-1.0.0-linux-x86_64");
  });
  after(async () => {
    await feed.close();
    removeTree(root);
  });

  it("holds the installation folder under one top-level folder and names it in the feed", () => {
    assert.deepEqual(readdirSync(apps), ["orlavinth-1.0.0-linux-x86_64"]);
    assert.deepEqual(readdirSync(install).sort(), [
      "copyright",
      "libonnxruntime.so",
      "libsherpa-onnx-c-api.so",
      "nolt",
      "orlavinth",
    ]);
    for (const program of ["orlavinth", "nolt"]) assert.equal(statSync(join(install, program)).mode & 0o111, 0o111);
    assert.equal(published.version, "1.0.0");
    assert.deepEqual(Object.keys(published.platforms), ["linux-x86_64"]);
    assert.equal(
      published.platforms["linux-x86_64"].url,
      `${feed.origin}/downloads/orlavinth-1.0.0-linux-x86_64.tar.gz`,
    );
  });

  it("installs its archive over a copy unpacked from it, and refuses it with one byte changed", async () => {
    const exe = join(install, "orlavinth");
    statSync(exe); // a program that is not there would leave the driver waiting for it
    const entry = published.platforms["linux-x86_64"];
    const download = new URL(entry.url).pathname;
    // The build's own version offered as the next one, with the entry as the script wrote it.
    feed.serve("/latest.json", JSON.stringify({ ...published, version: "1.0.1" }));
    const changed = Buffer.from(archive);
    changed[changed.length >> 1] ^= 0x01;
    const app = await launchApp({
      binary: exe,
      env: { ORLAVINTH_UPDATE_FEED_URL: feed.url, ORLAVINTH_UPDATE_PUBLIC_KEY: keySetting },
    });
    try {
      await openUpdates(app.driver);
      await waitForText(app.driver, "Version 1.0.0");
      const unchanged = tree(apps, identityOf);
      const offer = async (what) => {
        await click(app.driver, buttonText("Check for updates"));
        await until(`the offer (${what})`, async () => (await statusOf(app.driver)) === "Version 1.0.1 is available");
      };

      feed.serve(download, changed);
      await offer("one byte changed");
      await click(app.driver, buttonText("Update now"));
      const refusal = "The update's signature does not match its content";
      await until("the refusal", async () => (await statusOf(app.driver)) === refusal);
      assert.deepEqual(tree(apps, identityOf), unchanged);

      feed.serve(download, archive);
      await offer("the archive as made");
      const pids = processesOf(exe);
      assert.equal(pids.length, 1);
      const program = statSync(exe).ino;
      await click(app.driver, buttonText("Update now"));
      await until("the new copy in place", () => statSync(exe).ino !== program, 1200);
      // The replaced copy is removed by the start of the new one, which is the same process, exec'd in place.
      await until("the replaced copy removed by the new start", () => readdirSync(apps).length === 1, 1200);
      assert.deepEqual(readdirSync(apps), ["orlavinth-1.0.0-linux-x86_64"]);
      assert.deepEqual(processesOf(exe), pids);
      // It runs on the speech library of its own folder, not on the one the build was linked against.
      assert.deepEqual(mappedLibraries(pids[0], "libsherpa-onnx-c-api.so"), [join(install, "libsherpa-onnx-c-api.so")]);
    } finally {
      await app.stopDriver();
      for (const pid of processesOf(exe)) process.kill(pid, "SIGTERM");
    }
  });
});
