// The Account tab of the Settings sheet against a loopback account service: sign-in by password, by the e-mailed
// code, and by the e-mailed link that comes back as a deep link through a second start; sign-out; and nothing
// at all while the service is not configured. The refresh token goes to a keyring of the test's own.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { BIN_DIR, launchApp, switchToView, removeTree } from "../lib/app.mjs";
import { answered, recordBridge } from "../lib/calls.mjs";
import { buttonText, click, inBothPalettes, typeOver, until, waitForText } from "../lib/screens.mjs";

const ANON_KEY = "anon-e2e-key";
const CODE = "424242";

// Answers the token, code and verification requests as the real service does, and checks the proof key of a
// link sign-in against the challenge its e-mail request carried.
async function startAccountService() {
  const seen = [];
  let challenge = null;
  let refreshes = 0;
  const tokens = () => ({ access_token: "at-e2e", refresh_token: `rt-e2e-${++refreshes}`, token_type: "bearer" });
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      const json = body ? JSON.parse(body) : {};
      seen.push({ url: req.url, apikey: req.headers.apikey, body: json });
      const reply = (status, value) =>
        res.writeHead(status, { "content-type": "application/json" }).end(JSON.stringify(value));
      if (req.headers.apikey !== ANON_KEY) return reply(401, { msg: "bad key" });
      if (req.url.startsWith("/auth/v1/otp")) {
        challenge = json.code_challenge;
        return reply(200, {});
      }
      if (req.url === "/auth/v1/verify") {
        return json.token === CODE ? reply(200, tokens()) : reply(400, { msg: "Token has expired or is invalid" });
      }
      if (req.url === "/auth/v1/token?grant_type=password") {
        return json.password === "right-password"
          ? reply(200, tokens())
          : reply(400, { error_description: "Invalid login credentials" });
      }
      if (req.url === "/auth/v1/token?grant_type=pkce") {
        const digest = createHash("sha256").update(json.code_verifier).digest("base64url");
        return json.auth_code === "link-code" && digest === challenge
          ? reply(200, tokens())
          : reply(400, { error_description: "invalid proof key" });
      }
      return reply(404, { msg: "not found" });
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    seen,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The process that owns a name on the session bus, or null.
function ownerPid(name) {
  const out = spawnSync(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      "org.freedesktop.DBus.GetConnectionUnixProcessID",
      name,
    ],
    { encoding: "utf8" },
  );
  const pid = /\(uint32 (\d+),\)/.exec(out.stdout ?? "");
  return pid ? Number(pid[1]) : null;
}

// An unlocked Secret Service on the desktop's session bus, for as long as the suite runs; it replaces one that the
// bus may have started on demand for another suite, which would be locked.
async function startKeyring(home) {
  const daemon = spawn("gnome-keyring-daemon", ["--foreground", "--replace", "--components=secrets", "--unlock"], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data") },
    stdio: ["pipe", "ignore", "ignore"],
  });
  daemon.stdin.end("e2e-keyring-password");
  await until("the test keyring on the bus", () => ownerPid("org.freedesktop.secrets") === daemon.pid);
  return () => daemon.kill("SIGTERM");
}

async function openAccountTab(driver) {
  await switchToView(driver, "");
  await click(driver, By.css('nav [aria-label="Settings"]'));
  await click(driver, By.css('[data-tab="account"]'));
}

describe("the account section", () => {
  let service;
  let stopKeyring;
  let home;

  before(async () => {
    service = await startAccountService();
    home = mkdtempSync(join(tmpdir(), "orlavinth-keyring-"));
    stopKeyring = await startKeyring(home);
  });
  after(async () => {
    stopKeyring();
    await service.close();
    removeTree(home);
  });

  it("is empty while the account service is not configured", async () => {
    const app = await launchApp({ env: { ORLAVINTH_SUPABASE_URL: "", ORLAVINTH_SUPABASE_ANON_KEY: "" } });
    try {
      await switchToView(app.driver, "");
      await recordBridge(app.driver);
      await openAccountTab(app.driver);
      // The tab asks the core for the status when it opens: once the page has the answer, the tab shows it.
      await until("the account status", async () => (await answered(app.driver, "account_status")).length > 0);
      const panel = await until("the Account tab", async () => {
        const found = await app.driver.findElements(By.css('[role="tabpanel"][data-tab="account"]'));
        return found[0] ?? null;
      });
      assert.equal((await panel.getText()).trim(), "");
      assert.equal((await app.driver.findElements(By.css("[data-account]"))).length, 0);
    } finally {
      await app.quit();
    }
  });

  it("signs in by password, by code and by the e-mailed link, and signs out", async () => {
    const runtime = mkdtempSync(join(tmpdir(), "orlavinth-runtime-"));
    const env = {
      XDG_RUNTIME_DIR: runtime,
      ORLAVINTH_SUPABASE_URL: service.origin,
      ORLAVINTH_SUPABASE_ANON_KEY: ANON_KEY,
    };
    const app = await launchApp({ env });
    const { driver } = app;
    const field = (name) => By.css(`.acct-form input[name="${name}"]`);
    const signOut = async () => {
      await click(driver, buttonText("Sign out"));
      await until("the sign-in form", async () => (await driver.findElements(field("email"))).length > 0);
    };
    try {
      await openAccountTab(driver);
      await waitForText(driver, "Forgot password? Email me a link");

      // Password: a wrong one shows the service's words, the right one signs in.
      await typeOver(driver, field("email"), "Me@Example.com");
      await typeOver(driver, field("password"), "wrong");
      await click(driver, buttonText("Sign in"));
      await waitForText(driver, "Invalid login credentials");
      await inBothPalettes(driver, "settings-account-sign-in");
      await typeOver(driver, field("password"), "right-password");
      await click(driver, buttonText("Sign in"));
      await waitForText(driver, "Signed in");
      assert.deepEqual(service.seen.at(-1).body, { email: "me@example.com", password: "right-password" });
      await inBothPalettes(driver, "settings-account-signed-in");
      await signOut();

      // The e-mailed code.
      await click(driver, buttonText("Forgot password? Email me a link"));
      await typeOver(driver, field("email"), "me@example.com");
      await click(driver, buttonText("Email me a sign-in link"));
      await waitForText(driver, "Click the link in the email, or enter the code above.");
      await inBothPalettes(driver, "settings-account-code");
      await typeOver(driver, field("code"), "424 242");
      await click(driver, buttonText("Verify code"));
      await waitForText(driver, "Signed in");
      assert.deepEqual(service.seen.at(-1).body, { email: "me@example.com", token: CODE, type: "email" });
      await signOut();

      // The e-mailed link: the browser hands it to the program, whose second start passes it on.
      await click(driver, buttonText("Forgot password? Email me a link"));
      await typeOver(driver, field("email"), "me@example.com");
      await click(driver, buttonText("Email me a sign-in link"));
      await waitForText(driver, "Verify code");
      const second = spawnSync(join(BIN_DIR, "orlavinth"), ["orlavinth://auth/callback?code=link-code"], {
        env: { ...process.env, ...env },
        timeout: 30000,
      });
      assert.equal(second.status, 0);
      await waitForText(driver, "Signed in");
      assert.equal(service.seen.at(-1).url, "/auth/v1/token?grant_type=pkce");
      await signOut();
    } finally {
      await app.quit();
      removeTree(runtime);
    }
  });
});
