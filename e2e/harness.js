// The fixture of the page tests: one running application per test file. It makes a fresh
// data folder, starts the test host on a free loopback port, opens the page in Debian's
// Chromium through playwright-core, and hands the test the page, a way to call the
// bridge inside it, plain HTTP helpers for the host's dialog queue, and the page errors
// seen so far. Everything it started is stopped and removed again when the file ends.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { COUNT_BRIDGE_CALLS } from "./held_replies.js";

const repo_root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

// The Chromium that Debian installs; the tests never download a browser of their own.
const chromium_path = "/usr/bin/chromium";

// Flags that let Chromium start on this machine: no sandbox as root, no GPU, and no
// background connections to outside hosts, which the closed network refuses. Playwright
// adds a new empty --user-data-dir of its own for every launch and removes it afterwards.
export const chromium_args = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export const viewport = { width: 960, height: 720 };

// How long the host may take to print its address, and to end after SIGTERM, before the
// harness gives up on it. These only keep a broken host from hanging the run.
const host_start_limit_ms = 15000;
const host_stop_limit_ms = 10000;

// The test host binary: build/bin/torvanelis-test-host under the repository's root, or
// under the folder named by TV_BUILD_DIR (taken relative to the current folder).
export function test_host_path() {
  const build_dir = process.env.TV_BUILD_DIR
    ? path.resolve(process.env.TV_BUILD_DIR)
    : path.join(repo_root, "build");
  return path.join(build_dir, "bin", "torvanelis-test-host");
}

// Starts the test host on `data_dir` and resolves, once it has printed its first line
// `listening http://127.0.0.1:PORT`, with the process, its base address and a reader of
// everything it has written to standard error. Rejects with that text if the host ends
// or prints anything else first.
function start_host(data_dir) {
  const binary = test_host_path();
  if (!existsSync(binary)) {
    return Promise.reject(
      new Error(`test host not found at ${binary}: run scripts/build, or set TV_BUILD_DIR`),
    );
  }
  const child = spawn(binary, ["--data-dir", data_dir, "--port", "0"], {
    cwd: data_dir,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => {
    child.once("exit", (code, signal) => resolve({ code, signal }));
  });
  const lines = createInterface({ input: child.stdout });

  return new Promise((resolve, reject) => {
    let settled = false;
    const settle = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      fn(value);
    };
    const give_up = (why) => {
      child.kill("SIGKILL");
      settle(reject, new Error(`test host ${why}\n${stderr}`));
    };
    const timer = setTimeout(() => give_up("printed no address in time"), host_start_limit_ms);
    child.once("error", (error) => settle(reject, error));
    exited.then(({ code, signal }) =>
      settle(reject, new Error(`test host ended before listening (code ${code}, signal ${signal})\n${stderr}`)),
    );
    lines.once("line", (line) => {
      const match = /^listening (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (!match) {
        give_up(`printed an unexpected first line: ${JSON.stringify(line)}`);
        return;
      }
      // Later lines are drained so that a chatty host never blocks on a full pipe.
      child.stdout.resume();
      settle(resolve, { child, exited, base_url: match[1], stderr: () => stderr });
    });
  });
}

// Sends SIGTERM and waits for the host to end. Rejects if it does not end in time (it is
// then killed) or if it ends any other way than cleanly or by that signal, since a crash
// on shutdown is a fault of its own.
async function stop_host(host) {
  const { child, exited } = host;
  if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve(null), host_stop_limit_ms);
  });
  const outcome = await Promise.race([exited, late]);
  clearTimeout(timer);
  if (outcome === null) {
    child.kill("SIGKILL");
    await exited;
    throw new Error(`test host did not end after SIGTERM\n${host.stderr()}`);
  }
  const clean = outcome.code === 0 || outcome.code === 143 || outcome.signal === "SIGTERM";
  if (!clean) {
    throw new Error(
      `test host ended badly (code ${outcome.code}, signal ${outcome.signal})\n${host.stderr()}`,
    );
  }
}

// Reads a host answer: its status and its body, parsed as JSON when it is JSON.
async function read_answer(response) {
  const text = await response.text();
  let body = text;
  try {
    body = JSON.parse(text);
  } catch {
    // Not JSON: the test sees the raw text.
  }
  return { status: response.status, body };
}

// Starts one application and opens its page. Resolves with the fixture described in
// use_app; on any failure, whatever was already started is stopped again.
export async function start_app() {
  const folder = await mkdtemp(path.join(tmpdir(), "torvanelis-e2e-"));
  const fixture = { data_dir: folder, page_errors: [] };
  let host = null;
  let browser = null;

  // Stops the browser, then the host, then removes the data folder; every step runs even
  // when an earlier one fails, and the first failure is reported.
  fixture.close = async () => {
    const failures = [];
    if (browser) await browser.close().catch((error) => failures.push(error));
    if (host) await stop_host(host).catch((error) => failures.push(error));
    await rm(folder, { recursive: true, force: true }).catch((error) => failures.push(error));
    if (failures.length > 0) throw failures[0];
  };

  try {
    host = await start_host(folder);
    fixture.base_url = host.base_url;
    fixture.host_stderr = host.stderr;

    browser = await chromium.launch({
      executablePath: chromium_path,
      headless: true,
      args: chromium_args,
    });
    const context = await browser.newContext({ viewport });
    // Counts the bridge calls inside the page, which `settle` waits on (held_replies.js).
    await context.addInitScript(COUNT_BRIDGE_CALLS);
    const page = await context.newPage();
    page.on("pageerror", (error) => fixture.page_errors.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() !== "error") return;
      const where = message.location().url;
      // Chromium asks for /favicon.ico on its own; the page links no icon and the window
      // never makes that request, so its 404 is no fault of the page.
      if (where === host.base_url + "/favicon.ico") return;
      fixture.page_errors.push(`console error: ${message.text()}${where ? ` (${where})` : ""}`);
    });
    fixture.page = page;

    // Calls the bridge inside the page. Resolves with {ok: true, value} when the call
    // resolves, {ok: false, error} with the rejection value when it rejects. An Error
    // rejection arrives here as an Error, so a test can tell it from a plain value.
    fixture.invoke = (command, args = {}) =>
      page.evaluate(
        async ([name, call_args]) => {
          try {
            return { ok: true, value: await window.torvanelis.invoke(name, call_args) };
          } catch (error) {
            return { ok: false, error };
          }
        },
        [command, args],
      );

    // Plain HTTP to the host: `body` is sent as it is when it is a text, as JSON otherwise.
    fixture.post = async (route, body) =>
      read_answer(
        await fetch(host.base_url + route, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: typeof body === "string" ? body : JSON.stringify(body),
        }),
      );
    fixture.get = async (route) => read_answer(await fetch(host.base_url + route));

    const response = await page.goto(host.base_url + "/index.html", { waitUntil: "load" });
    if (!response || !response.ok()) {
      throw new Error(`the page did not load: ${response ? response.status() : "no answer"}`);
    }
    return fixture;
  } catch (error) {
    await fixture.close().catch(() => {});
    throw error;
  }
}

// Registers before/after hooks on the current test file that start one application and
// stop it again, and returns the fixture object that the hooks fill in:
//   page         the page, opened on the host's /index.html at 960x720
//   invoke       (command, args = {}) -> {ok, value} or {ok, error}, through the bridge
//   post, get    (route[, body]) -> {status, body}, straight to the host
//   page_errors  texts of every uncaught page error and console error so far
//   base_url, data_dir, host_stderr()
export function use_app() {
  const app = {};
  before(async () => {
    Object.assign(app, await start_app());
  });
  after(async () => {
    if (app.close) await app.close();
  });
  return app;
}
