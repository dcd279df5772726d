// The .deb as cpack makes it from the build: its control fields and files, lintian's verdict, and the program
// unpacked from it into a folder of the test's own and started there in the test desktop.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, privateFolders, removeTree, switchToView } from "../lib/app.mjs";
import { makePackage, mappedLibraries, processesOf } from "../lib/packages.mjs";

// "Field: value" lines of `dpkg-deb --info` (the control file, indented by one space), by field.
function controlFields(info) {
  const fields = {};
  for (const line of info.split("\n")) {
    const match = line.match(/^ ([A-Za-z-]+): (.*)$/);
    if (match) fields[match[1]] = match[2];
  }
  return fields;
}

describe("the .deb", () => {
  let work;
  let deb;

  before(() => {
    work = mkdtempSync(join(tmpdir(), "orlavinth-deb-"));
    deb = makePackage("DEB", join(work, "packages"));
  });
  after(() => removeTree(work));

  it("names its dependencies, recommends the interface's fonts and installs under /usr", () => {
    const fields = controlFields(execFileSync("dpkg-deb", ["--info", deb], { encoding: "utf8" }));
    assert.equal(fields.Package, "orlavinth");
    assert.equal(fields.Version, "1.0.0");
    assert.equal(fields.Architecture, "amd64");
    const depends = fields.Depends.split(/,\s*/).map((d) => d.split(" ")[0]);
    // Found by dpkg-shlibdeps in the programs and the speech libraries, and ffmpeg, which the app runs.
    for (const needed of ["libc6", "libstdc++6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libsodium23", "ffmpeg"])
      assert.ok(depends.includes(needed), `Depends lacks ${needed}: ${fields.Depends}`);
    assert.equal(fields.Recommends, "xdg-utils, fonts-noto-cjk, fonts-noto-core | fonts-lohit-deva");

    const contents = execFileSync("dpkg-deb", ["--contents", deb], { encoding: "utf8" }).trim().split("\n");
    const paths = contents.map((line) => line.split(/\s+/).slice(5).join(" "));
    for (const path of paths) assert.match(path, /^\.\/(usr\/.*)?$/);
    const expected = [
      "./usr/bin/orlavinth -> ../lib/orlavinth/orlavinth",
      "./usr/lib/orlavinth/orlavinth",
      "./usr/lib/orlavinth/nolt",
      "./usr/lib/orlavinth/libsherpa-onnx-c-api.so",
      "./usr/lib/orlavinth/libonnxruntime.so",
      "./usr/share/applications/com.orlavinth.app.desktop",
      "./usr/share/icons/hicolor/32x32/apps/com.orlavinth.app.png",
      "./usr/share/icons/hicolor/128x128/apps/com.orlavinth.app.png",
      "./usr/share/icons/hicolor/256x256/apps/com.orlavinth.app.png",
      "./usr/share/doc/orlavinth/copyright",
    ];
    for (const path of expected) assert.ok(paths.includes(path), `${path} is not in the package`);
  });

  it("passes lintian without errors", (t) => {
    const run = spawnSync("lintian", ["--fail-on", "error", "--display-info", deb], { encoding: "utf8" });
    for (const line of `${run.stdout}${run.stderr}`.trim().split("\n")) t.diagnostic(`lintian: ${line}`);
    assert.equal(run.status, 0, run.stdout + run.stderr);
  });

  it("starts from the folder it is unpacked into, on the libraries beside it", async () => {
    const root = join(work, "root");
    execFileSync("dpkg-deb", ["-x", deb, root]);
    const folder = join(root, "usr", "lib", "orlavinth");
    const entry = readFileSync(join(root, "usr", "share", "applications", "com.orlavinth.app.desktop"), "utf8");
    assert.match(entry, /^MimeType=x-scheme-handler\/orlavinth;$/m);
    assert.match(entry, /^Exec=orlavinth %u$/m);
    execFileSync("desktop-file-validate", [join(root, "usr", "share", "applications", "com.orlavinth.app.desktop")]);
    assert.equal(readlinkSync(join(root, "usr", "bin", "orlavinth")), "../lib/orlavinth/orlavinth");

    const { work: data, env } = privateFolders("orlavinth-deb-run-");
    const app = await launchApp({ binary: join(root, "usr", "bin", "orlavinth"), env });
    try {
      await switchToView(app.driver, "");
      const reply = await invokeInPage(app.driver, "plugin:app|version");
      assert.deepEqual([reply.ok, reply.value], [true, "1.0.0"]);
      const [pid] = processesOf(join(folder, "orlavinth"));
      assert.ok(pid, "no process runs the unpacked program");
      for (const library of ["libsherpa-onnx-c-api.so", "libonnxruntime.so"])
        assert.deepEqual(mappedLibraries(pid, library), [join(folder, library)]);
    } finally {
      await app.quit();
      removeTree(data);
    }
  });
});
