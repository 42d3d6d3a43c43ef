// Benchmark, run by hand: how long the real window takes from its start to its first
// screen, beside a bare GTK + WebKitGTK window that loads a trivial page (the floor:
// what any window of this stack pays before it shows anything).
//
// Both run under a private Xvfb whose screen is kept in a file (Xvfb -fbdir), each run
// with fresh HOME and XDG folders and the environment of the real-window checks
// (NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 GSETTINGS_BACKEND=memory, no session bus). "First
// screen" is the first moment the screen shows what the program settles on: one run of
// each case first waits until the screen has been still for a while and keeps that
// picture; in the timed runs the benchmark reads the screen file over and over from the
// moment it starts the program, and the time is that of the first picture that differs
// from the kept one in at most a few hundred pixels (a blinking caret). Five cases:
//
//   bare          the bare window (e2e/bench/bare_window.c, compiled here into a temporary
//                 folder with pkg-config webkit2gtk-4.1 gtk+-3.0), trivial page;
//   bare setup    the same bare window loading one static page: the password setup
//                 screen's markup, made by the page's own templates, and the page's style
//                 sheet, with no script (what this screen costs any window of the stack);
//   bare unlock   the same with the unlock screen;
//   first start   the application on an empty data folder: the password setup screen;
//   unlock        the application on a data folder with a password: the unlock screen.
//
// Each case runs twice per round: with a fresh cache folder (XDG_CACHE_HOME) every time,
// as on the very first start of a user, and with a cache folder of its own that the
// case's untimed first run filled, as on every later start. The cache matters here: under
// Xvfb the GL driver is Mesa's llvmpipe, whose shader programs are compiled on first use
// and kept in its disk cache (mesa_shader_cache in that folder).
//
// Run: node e2e/bench/window_start.bench.js   (TV_BUILD_DIR picks the build; RUNS=n)
import { execFileSync, spawn } from "node:child_process";
import {
  closeSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { test_host_path } from "../harness.js";
import { TEST_PASSWORD } from "../steps.js";
import { render_screen } from "../../src/core/render.js";
import { make_ui_state } from "../../src/state/ui_state.js";
import { fresh_env, start_xvfb, stop, write_png, xwd_pixels_start } from "./xvfb_window.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.RUNS ?? 7);
const SCREEN = { width: 1024, height: 768 };
// Pictures that differ from the settled one in at most this many pixels count as it.
const TOLERANCE_PIXELS = 400;
const CHANNEL_SLACK = 40;
// The columns of the screen (the window is 960 wide, at the left edge) not compared.
const SCROLL_BAR_STRIP = { from: 940, to: 960 };
// How long the screen must stay still before its picture is kept as the settled one.
const STILL_MS = 3000;
const LIMIT_MS = 20000;
const DATA_NAME = "com.torvanelis.quamo";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A reader of the screen file: `read()` fills and returns one buffer with the current
// picture's pixels (the file's header skipped), as 32-bit words.
function screen_reader(file) {
  const fd = openSync(file, "r");
  const size = statSync(file).size;
  const buffer = Buffer.alloc(size);
  readSync(fd, buffer, 0, size, 0);
  const start = xwd_pixels_start(buffer);
  const words = new Uint32Array(buffer.buffer, buffer.byteOffset + start, Math.floor((size - start) / 4));
  return {
    read() {
      readSync(fd, buffer, 0, size, 0);
      return words;
    },
    copy: () => Uint32Array.from(words),
    close: () => closeSync(fd),
  };
}

// How many pixels `a` and `b` differ in, stopping once more than `limit` do. A pixel
// differs when one of its channels does by more than CHANNEL_SLACK: the same screen
// drawn twice can differ in the last bits of a few hundred anti-aliased pixels. The
// strip of the window's right edge where WebKit's overlay scroll bar shows for a second
// or so after a page longer than the window appears, then fades, is left out.
function differing(a, b, limit = Infinity) {
  let count = 0;
  for (let index = 0; index < a.length; index += 1) {
    const column = index % SCREEN.width;
    if (column >= SCROLL_BAR_STRIP.from && column < SCROLL_BAR_STRIP.to) continue;
    const x = a[index];
    const y = b[index];
    if (x === y) continue;
    if (
      Math.abs((x & 255) - (y & 255)) > CHANNEL_SLACK ||
      Math.abs(((x >> 8) & 255) - ((y >> 8) & 255)) > CHANNEL_SLACK ||
      Math.abs(((x >> 16) & 255) - ((y >> 16) & 255)) > CHANNEL_SLACK
    ) {
      if (++count > limit) return count;
    }
  }
  return count;
}

// Makes a data folder holding a password, through the test host, under `folder`.
async function make_locked_data(folder) {
  const data_dir = path.join(folder, DATA_NAME);
  mkdirSync(data_dir, { recursive: true });
  const host = spawn(test_host_path(), ["--data-dir", data_dir, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => createInterface({ input: host.stdout }).once("line", resolve));
  const base = /^listening (http:\/\/127\.0\.0\.1:\d+)$/.exec(line)[1];
  const answer = await fetch(`${base}/invoke/setup_password`, {
    method: "POST",
    body: JSON.stringify({ input: { password: TEST_PASSWORD, passwordConfirmation: TEST_PASSWORD } }),
  });
  if (!(await answer.json()).ok) throw new Error("setup_password failed");
  host.kill("SIGTERM");
  await new Promise((resolve) => host.once("exit", resolve));
  for (const name of ["developer.log"]) rmSync(path.join(data_dir, name), { force: true });
}

// Starts one case's program in a fresh environment (with `cache`: that cache folder);
// resolves with the process and its start time.
function launch(kase, work, display, cache = null) {
  const { env } = fresh_env(work, display, cache);
  if (kase.data) cpSync(kase.data, env.XDG_DATA_HOME, { recursive: true });
  const started = performance.now();
  const child = spawn(kase.binary, kase.args ?? [], { env, stdio: ["ignore", "ignore", "ignore"] });
  return { child, started };
}

// Waits until the screen differs from `empty` and then stays still for STILL_MS; returns
// a copy of that picture.
async function settled_picture(reader, empty) {
  const deadline = performance.now() + LIMIT_MS;
  let last = reader.copy();
  let still_since = performance.now();
  for (;;) {
    await sleep(50);
    if (performance.now() > deadline) throw new Error("the screen never settled");
    const now = reader.read();
    if (differing(now, last, TOLERANCE_PIXELS) > TOLERANCE_PIXELS) {
      last = reader.copy();
      still_since = performance.now();
    } else if (performance.now() - still_since >= STILL_MS && differing(now, empty, 10000) > 10000) {
      return reader.copy();
    }
  }
}

// Polls the screen as fast as it can from the program's start until it shows `settled`.
// Resolves with the ms since the start at which the picture first changed (the window
// shown, empty), changed the second time (the page's first picture) and first matched
// `settled` (the first screen). The poll runs without pausing, so that no timer's
// granularity is added; each read and comparison takes a few ms here. With `trace`
// every changed picture is kept in it.
async function time_to(reader, settled, started, trace = null) {
  const deadline = started + LIMIT_MS;
  const changes = [];
  let closest = Infinity;
  let last = reader.copy();
  for (;;) {
    const now = reader.read();
    const at = performance.now() - started;
    if (differing(now, last, TOLERANCE_PIXELS) > TOLERANCE_PIXELS) {
      last = reader.copy();
      changes.push(at);
      if (trace) trace.push({ ms: at, picture: last });
    }
    if (differing(now, settled, TOLERANCE_PIXELS) <= TOLERANCE_PIXELS) {
      return { shown: changes[0] ?? at, first_picture: changes[1] ?? at, screen: at };
    }
    if (performance.now() > deadline) {
      closest = Math.min(closest, differing(now, settled));
      if (process.env.SHOTS) write_png(path.join(process.env.SHOTS, "never-came.png"), SCREEN.width, SCREEN.height, (index) => now[index]);
      throw new Error(`the first screen never came (the last picture differed in ${closest} pixels)`);
    }
    // Lets the child's exit and other events through now and then.
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// Waits until the screen is back to `empty` (the program's window gone).
async function back_to_empty(reader, empty) {
  const deadline = performance.now() + 10000;
  while (differing(reader.read(), empty, TOLERANCE_PIXELS) > TOLERANCE_PIXELS) {
    if (performance.now() > deadline) throw new Error("the screen did not clear after the program ended");
    await sleep(20);
  }
}

function summarize(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted.at(-1) };
}

// A static page of one lock screen as the application draws it at start-up (the
// application information already read, the lock state as given), made by the page's own
// templates, with the page's style sheet inline and no script.
function static_screen_page(password_configured) {
  const state = make_ui_state();
  state.appInfo = { loading: false, errorMessage: "", value: null };
  Object.assign(state.auth, { loading: false, passwordConfigured: password_configured });
  const { html } = render_screen(state);
  const style = readFileSync(path.join(here, "..", "..", "src", "style.css"), "utf8");
  return `<!doctype html><html lang="ja"><head><meta charset="UTF-8"><title>bare</title><style>${style}</style></head><body><main id="app">${html}</main></body></html>`;
}

async function main() {
  const app_binary = path.join(path.dirname(path.dirname(test_host_path())), "bin", "torvanelis");
  if (!existsSync(app_binary)) throw new Error(`${app_binary} is missing: run scripts/build`);
  const work = mkdtempSync(path.join(tmpdir(), "tv-window-start-"));
  let xvfb = null;
  try {
    const bare_binary = path.join(work, "bare_window");
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"], { encoding: "utf8" })
      .trim()
      .split(/\s+/);
    execFileSync("cc", ["-O2", "-o", bare_binary, path.join(here, "bare_window.c"), ...flags]);
    const locked = path.join(work, "locked-data");
    await make_locked_data(locked);
    const setup_page = path.join(work, "setup-screen.html");
    writeFileSync(setup_page, static_screen_page(false));
    const unlock_page = path.join(work, "unlock-screen.html");
    writeFileSync(unlock_page, static_screen_page(true));

    xvfb = await start_xvfb(work, SCREEN);
    await sleep(500);
    const reader = screen_reader(xvfb.screen_file);
    const empty = reader.copy();
    const cases = [
      { name: "bare GTK + WebKitGTK window, trivial page", binary: bare_binary, data: null },
      { name: "bare window, setup screen page", binary: bare_binary, args: [setup_page], data: null },
      { name: "bare window, unlock screen page", binary: bare_binary, args: [unlock_page], data: null },
      { name: "application, first start (password setup)", binary: app_binary, data: null },
      { name: "application, unlock screen", binary: app_binary, data: locked },
    ];
    // The untimed first run of each case gives its settled picture and fills its own
    // cache folder for the warm runs.
    for (const [index, kase] of cases.entries()) {
      kase.cache = path.join(work, `cache-${index}`);
      mkdirSync(kase.cache, { mode: 0o700 });
      const { child } = launch(kase, work, xvfb.display, kase.cache);
      kase.settled = await settled_picture(reader, empty);
      if (process.env.SHOTS) write_png(path.join(process.env.SHOTS, `${index}-settled.png`), SCREEN.width, SCREEN.height, (index) => kase.settled[index]);
      await sleep(1000);
      await stop(child);
      await back_to_empty(reader, empty);
      kase.times = { cold: [], warm: [] };
    }
    for (let run = 0; run < RUNS; run += 1) {
      for (const kase of cases) {
        for (const mode of ["cold", "warm"]) {
          const { child, started } = launch(kase, work, xvfb.display, mode === "warm" ? kase.cache : null);
          // SHOTS: the first run of each case also keeps every picture on the way.
          const trace = process.env.SHOTS && run === 0 ? [] : null;
          kase.times[mode].push(await time_to(reader, kase.settled, started, trace));
          for (const [index, step] of (trace ?? []).entries()) {
            const name = `${cases.indexOf(kase)}-${mode}-step${index}-${step.ms.toFixed(0)}ms.png`;
            write_png(path.join(process.env.SHOTS, name), SCREEN.width, SCREEN.height, (index) => step.picture[index]);
          }
          await sleep(1000);
          await stop(child);
          await back_to_empty(reader, empty);
          await sleep(300);
        }
      }
    }
    reader.close();
    const column = (times, key) => {
      const { median, min, max } = summarize(times.map((time) => time[key]));
      return `${median.toFixed(0)} (${min.toFixed(0)}-${max.toFixed(0)})`.padEnd(18);
    };
    const screen_median = (times) => summarize(times.map((time) => time.screen)).median;
    console.log(`start to first screen under Xvfb ${SCREEN.width}x${SCREEN.height}, ${RUNS} runs each, ms: median (smallest-largest)`);
    for (const mode of ["cold", "warm"]) {
      const floor = screen_median(cases[0].times[mode]);
      console.log(mode === "cold" ? "fresh cache folder every run:" : "the case's own cache folder, filled by its first run:");
      console.log(`${"".padEnd(44)} ${"window shown".padEnd(18)} ${"first picture".padEnd(18)} ${"first screen".padEnd(18)}`);
      for (const kase of cases) {
        const times = kase.times[mode];
        const ratio = screen_median(times) / floor;
        // The application beside the bare window showing the same screen.
        const same = { "application, first start (password setup)": 1, "application, unlock screen": 2 }[kase.name];
        const beside = same ? `, ${(screen_median(times) / screen_median(cases[same].times[mode])).toFixed(2)}x the same screen bare` : "";
        console.log(
          `${kase.name.padEnd(44)} ${column(times, "shown")} ${column(times, "first_picture")} ${column(times, "screen")} ${ratio.toFixed(2)}x the bare window${beside}`,
        );
      }
    }
  } finally {
    if (xvfb) await stop(xvfb.child);
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
