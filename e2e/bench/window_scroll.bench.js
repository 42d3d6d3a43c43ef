// Benchmark, run by hand: scrolling and drawing a long record list in the real window,
// for one or more builds of the application side by side (for instance the product
// build, which paints without the GL compositor, and a scratch build of the same shell
// with the compositor left on).
//
// A data folder with a password, one operator, 10 users and ROWS records (all of the
// current month, so the record list's default filter shows them all) is made once per
// row count through the test host (200 records; the rest are copies of those written with
// sqlite3). Each sample then copies it into fresh HOME and XDG
// folders, starts the automation build (BUILD/bin/torvanelis-automation) through
// WebKitWebDriver under a private Xvfb (1280x1024x24, screen kept in a file) with the
// environment of the real-window checks (NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
// GSETTINGS_BACKEND=memory, no session bus), unlocks, chooses the operator and measures
// (the steps run inside the page, through WebDriver):
//
//   list first drawing  the click on the record list's navigation button to the list
//                       drawn (the rows are those of the bulk load after unlocking);
//   条件をクリア         the click to the list drawn again, its reply included;
//   back                "キャンセル" of the new-record form back to the list;
//   memory              the resident memory of the application and WebKit's processes
//                       on the home view after unlocking (the records already read) and
//                       after the list was drawn, cleared, drawn again and scrolled;
//   dialog open/close   the archive dialog of the first row opened, then cancelled, three
//                       times: each click to the change drawn (a drawing for a reason that
//                       has nothing to do with the list);
//   scroll 100px        the list's scroller moved by 100 px in each animation frame, down
//                       the list from its top (up to 300 frames): the times between frames;
//   scroll page         the same with one scroller height per frame (every frame shows
//                       rows that were not on screen before);
//   wheel               real wheel events (xdotool, 60 notches 16 ms apart) over the list:
//                       the times between frames from the first to the last scroll move.
//
// Each is timed twice: by the page's animation frames, and by the screen itself (the
// screen file read without pause: the click to the last change of the picture, and the
// times between the pictures shown while scrolling; a poll is a few ms). Frame times are
// given as median / 95th percentile / largest, with the number of frames over 50 ms; for
// the stepped scrolls also the page's frames and the screen's pictures per second (a page
// frame need not reach the screen as a picture of its own). With SHOTS=folder the screen
// is also kept as PNG files (first counted round) while scrolled half-way, scrolled to the
// end, with the dialog open and with a record's form scrolled half-way (its sticky save
// bar), to be looked at.
// The cache folder (XDG_CACHE_HOME, where Mesa keeps its compiled GL shaders) is one per
// build, filled by an untimed first sample, as on every start after a user's first one.
// The machine's load average is printed before and after each sample.
//
// Run:
//   scripts/build
//   node e2e/bench/window_scroll.bench.js
//   BUILDS=build,/tmp/build-composited ROWS=1000,10000 RUNS=3 SHOTS=/tmp/shots \
//     node e2e/bench/window_scroll.bench.js
import { execFileSync, spawn } from "node:child_process";
import { closeSync, cpSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:net";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { TEST_PASSWORD, record_input, staff_input, user_input } from "../steps.js";
import { fresh_env, start_xvfb, stop, write_png, xwd_pixels_start } from "./xvfb_window.js";

const repo_root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const BUILDS = (process.env.BUILDS ?? "build").split(",").map((dir) => path.resolve(repo_root, dir));
const ROW_COUNTS = (process.env.ROWS ?? "1000").split(",").map(Number);
const RUNS = Number(process.env.RUNS ?? 3);
const SHOTS = process.env.SHOTS ? path.resolve(process.env.SHOTS) : null;
const SCREEN = { width: 1280, height: 1024 };
const DATA_NAME = "com.torvanelis.quamo";
// A sample that takes longer than this is stopped and reported as failed.
const SAMPLE_LIMIT_MS = 240000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => loadavg().map((value) => value.toFixed(1)).join(" ");

// A free TCP port on 127.0.0.1.
function free_port() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts `binary` with `args`, resolves once its first output line has come.
function start_with_line(binary, args, options) {
  const child = spawn(binary, args, { ...options, stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => resolve({ child, line }));
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`${binary} ended (${code}) before it printed a line`)));
  });
}

// Makes the data folder `folder` through the test host of `build`: the password, the
// usage notice acknowledged, one staff member, 10 users and `rows` records spread over
// the days of the current month so far. Returns the staff member's id.
async function prepare_data(build, folder, rows) {
  mkdirSync(folder, { recursive: true });
  const host = path.join(build, "bin", "torvanelis-test-host");
  const { child, line } = await start_with_line(host, ["--data-dir", folder, "--port", "0"], { cwd: folder });
  try {
    const base = line.replace(/^listening /, "");
    const invoke = async (command, args = {}) => {
      const reply = await fetch(`${base}/invoke/${command}`, { method: "POST", body: JSON.stringify(args) });
      const body = await reply.json();
      if (body.ok !== true) throw new Error(`${command} failed: ${JSON.stringify(body.error)}`);
      return body.value;
    };
    await invoke("setup_password", { input: { password: TEST_PASSWORD, passwordConfirmation: TEST_PASSWORD } });
    await invoke("acknowledge_trial_notice");
    await invoke("create_initial_staff_member", { input: staff_input({ displayName: "職員A" }) });
    const [{ id: staff_id }] = await invoke("list_staff_members");
    const users = [];
    for (let n = 1; n <= 10; n += 1) {
      users.push(await invoke("create_user", { input: user_input({ displayName: `利用者${n}` }) }));
    }
    const now = new Date();
    const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
    const started = performance.now();
    // 200 records through the commands; the rest are copies of them written straight
    // into the database file (10,000 commands would take minutes).
    const made = Math.min(rows, 200);
    for (let n = 0; n < made; n += 1) {
      const day = String((n % now.getDate()) + 1).padStart(2, "0");
      await invoke("create_support_record", {
        input: record_input(users[n % users.length].id, staff_id, `${month}-${day}`, {
          workContent: `軽作業 ${n + 1}: 袋詰めと検品、午後は清掃`,
          personWords: n % 3 === 0 ? "「今日は楽しかった」と話す" : "",
        }),
      });
    }
    if (rows > made) {
      const columns =
        "user_id, record_date, attendance_code, attendance_label, start_time, end_time, work_content, " +
        "condition_code, condition_label, mood_code, mood_label, person_words, staff_id, staff_name_snapshot";
      execFileSync("sqlite3", [
        path.join(folder, "torva_nelis_quamo.sqlite3"),
        `WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ${Math.ceil(rows / made) - 1}) ` +
          `INSERT INTO support_records (${columns}, duplicate_key) SELECT ${columns}, 'copy-' || x || '-' || id ` +
          `FROM support_records, n WHERE x > 0 AND x * ${made} + id <= ${rows};`,
      ]);
    }
    console.log(`data: ${rows} records made in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    return staff_id;
  } finally {
    await stop(child);
  }
}

// Writes the screen (an XWD file of 32-bit pixels, as Xvfb -fbdir keeps it) as a PNG.
function save_screen(screen_file, file) {
  const buffer = readFileSync(screen_file);
  const start = xwd_pixels_start(buffer);
  write_png(file, SCREEN.width, SCREEN.height, (index) => buffer.readUInt32LE(start + index * 4));
}

// Watches the screen file: reads it without pause and keeps the wall-clock times (ms) at
// which the picture changed, leaving out the columns from `right_edge` on (the overlay
// scroll bar, which shows and fades on its own). `stop()` ends the watch and resolves
// with the times.
function watch_screen(screen_file, right_edge) {
  const size = statSync(screen_file).size;
  const fd = openSync(screen_file, "r");
  let last = Buffer.alloc(size);
  let now = Buffer.alloc(size);
  readSync(fd, last, 0, size, 0);
  const start = xwd_pixels_start(last);
  const row_bytes = SCREEN.width * 4;
  const compared = Math.min(SCREEN.width, right_edge) * 4;
  const changed = () => {
    for (let y = 0; y < SCREEN.height; y += 1) {
      const at = start + y * row_bytes;
      if (now.compare(last, at, at + compared, at, at + compared) !== 0) return true;
    }
    return false;
  };
  const changes = [];
  let running = true;
  const done = (async () => {
    while (running) {
      readSync(fd, now, 0, size, 0);
      if (changed()) {
        changes.push(performance.timeOrigin + performance.now());
        [last, now] = [now, last];
      }
      await new Promise((resolve) => setImmediate(resolve));
    }
    closeSync(fd);
  })();
  return {
    async stop() {
      running = false;
      await done;
      return changes;
    },
  };
}

// A WebDriver session on the driver at `base`.
function webdriver(base, session) {
  const call = async (method, suffix, body) => {
    const reply = await fetch(`${base}/session/${session}${suffix}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await reply.json();
    if (answer.value && answer.value.error) throw new Error(`${suffix}: ${answer.value.error}: ${answer.value.message}`);
    return answer.value;
  };
  return {
    // Runs `fn` (an async function) in the page with `args`; resolves with its result.
    run: (fn, ...args) =>
      call("POST", "/execute/async", {
        script: `const done = arguments[arguments.length - 1];
          (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1))
            .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
        args,
      }).then((answer) => {
        if (answer.error) throw new Error(answer.error);
        return answer.value;
      }),
    call,
  };
}

// In the page: the helpers the steps below use, kept on window.__scroll.
async function install_helpers() {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  window.__scroll = {
    frame,
    async until(test, limit = 120000) {
      const started = performance.now();
      while (!test()) {
        if (performance.now() - started > limit) throw new Error(`waited in vain for ${test}`);
        await frame();
      }
    },
    // True once the record list shows its `rows` rows: all of them in a table drawn
    // whole, or its first rows in a table drawn a window at a time (which tells its row
    // count), and no loading box.
    list_shown(rows) {
      const panel = document.querySelector("section[aria-labelledby='record-list-title']");
      if (!panel || panel.querySelector(".mock-status")) return false;
      const table = panel.querySelector("table");
      if (!table || panel.querySelector(".sample-label")?.textContent !== `${rows}件`) return false;
      if (table.hasAttribute("aria-rowcount")) return table.querySelector("tbody tr td") !== null;
      return table.querySelectorAll("tbody tr").length === rows;
    },
    click(selector) {
      const element = document.querySelector(selector);
      if (!element) throw new Error(`nothing matches ${selector}`);
      element.click();
    },
    set_value(selector, value) {
      const element = document.querySelector(selector);
      if (!element) throw new Error(`nothing matches ${selector}`);
      element.value = value;
      element.dispatchEvent(new Event("input", { bubbles: true }));
      element.dispatchEvent(new Event("change", { bubbles: true }));
    },
    // The element that scrolls the record list: the one of the most hidden height.
    scroller() {
      const candidates = [document.scrollingElement, ...document.querySelectorAll("*")].filter((element) => {
        if (element === document.scrollingElement) return true;
        const overflow = getComputedStyle(element).overflowY;
        return overflow === "auto" || overflow === "scroll";
      });
      return candidates.reduce((best, element) =>
        element.scrollHeight - element.clientHeight > best.scrollHeight - best.clientHeight ? element : best,
      );
    },
  };
  localStorage.setItem("torva-nelis-quamo-setup-guide:1.0.0", "acknowledged");
  return true;
}

// In the page: unlocks and chooses staff member `staff_id` as the operator.
async function unlock(password, staff_id) {
  const s = window.__scroll;
  await s.until(() => document.querySelector("[data-auth-field='unlockPassword']"));
  s.set_value("[data-auth-field='unlockPassword']", password);
  s.click("[data-action='unlock-app']");
  await s.until(() => document.querySelector("[data-operator-select='true']"));
  s.set_value("[data-operator-select='true']", String(staff_id));
  s.click(".modal [data-action='confirm-operator']");
  await s.until(() => !document.querySelector(".modal-backdrop"));
  for (let n = 0; n < 10; n += 1) await s.frame();
  return true;
}

// In the page: a click on `selector` to the frame after the record list shows its
// `rows` rows again (the reply of its read included where the click reads it).
async function list_again(selector, rows) {
  const s = window.__scroll;
  for (let n = 0; n < 5; n += 1) await s.frame();
  const started = performance.now();
  s.click(selector);
  await s.frame();
  await s.until(() => s.list_shown(rows));
  await s.frame();
  const drawn = (await s.frame()) - started;
  for (let n = 0; n < 10; n += 1) await s.frame();
  return drawn;
}

// In the page: the new-record form opened from the navigation.
async function open_new_form() {
  const s = window.__scroll;
  s.click("[data-nav='record-new']");
  await s.until(() => document.querySelector(".form-actions"));
  for (let n = 0; n < 10; n += 1) await s.frame();
  return true;
}

// In the page: the record list's button, to the frame after `rows` rows are in place.
async function open_list(rows) {
  const s = window.__scroll;
  const started = performance.now();
  const clicked = Date.now();
  s.click("[data-nav='records']");
  await s.until(() => s.list_shown(rows));
  const present = performance.now() - started;
  await s.frame();
  const drawn = (await s.frame()) - started;
  for (let n = 0; n < 10; n += 1) await s.frame();
  return { present, drawn, clicked };
}

// In the page: the archive dialog of the first row opened and cancelled; the click to
// the second frame after the change, for each.
async function dialog_round() {
  const s = window.__scroll;
  s.scroller().scrollTop = 0;
  for (let n = 0; n < 5; n += 1) await s.frame();
  let started = performance.now();
  const open_clicked = Date.now();
  s.click("[data-record-archive]");
  await s.until(() => document.querySelector(".modal [data-action='close-dialog']"));
  await s.frame();
  const open = (await s.frame()) - started;
  for (let n = 0; n < 10; n += 1) await s.frame();
  const close_clicked = Date.now();
  started = performance.now();
  s.click(".modal [data-action='close-dialog']");
  await s.until(() => !document.querySelector(".modal-backdrop"));
  await s.frame();
  const close = (await s.frame()) - started;
  for (let n = 0; n < 10; n += 1) await s.frame();
  return { open, close, open_clicked, close_clicked };
}

// In the page: the dialog opened and left open (for a picture of its backdrop).
async function dialog_open() {
  const s = window.__scroll;
  s.click("[data-record-archive]");
  await s.until(() => document.querySelector(".modal [data-action='close-dialog']"));
  for (let n = 0; n < 10; n += 1) await s.frame();
  return true;
}

async function dialog_close() {
  const s = window.__scroll;
  s.click(".modal [data-action='close-dialog']");
  await s.until(() => !document.querySelector(".modal-backdrop"));
  for (let n = 0; n < 10; n += 1) await s.frame();
  return true;
}

// In the page: the form of the first record of the list.
async function open_form() {
  const s = window.__scroll;
  s.click("[data-record-edit]");
  await s.until(() => document.querySelector(".form-actions"));
  for (let n = 0; n < 20; n += 1) await s.frame();
  return true;
}

// In the page: scrolls from the top by `step` px per frame ("page": the scroller's
// height) for at most `frames` frames or to the end; returns the times between frames.
async function scroll_steps(step, frames) {
  const s = window.__scroll;
  const scroller = s.scroller();
  scroller.scrollTop = 0;
  for (let n = 0; n < 10; n += 1) await s.frame();
  const by = step === "page" ? scroller.clientHeight : step;
  const end = scroller.scrollHeight - scroller.clientHeight;
  const deltas = [];
  const began = Date.now();
  let last = await s.frame();
  for (let n = 0; n < frames && scroller.scrollTop < end; n += 1) {
    scroller.scrollTop += by;
    const now = await s.frame();
    deltas.push(now - last);
    last = now;
  }
  const ended = Date.now();
  for (let n = 0; n < 10; n += 1) await s.frame();
  return { deltas, began, ended, scroller: scroller === document.scrollingElement ? "document" : scroller.className, end };
}

// In the page: scrolls to `fraction` of the list and waits some frames.
async function scroll_to(fraction) {
  const s = window.__scroll;
  const scroller = s.scroller();
  scroller.scrollTop = Math.round((scroller.scrollHeight - scroller.clientHeight) * fraction);
  for (let n = 0; n < 20; n += 1) await s.frame();
  return scroller.scrollTop;
}

// In the page: records frame times and scroll positions for `ms`; returns the times
// between frames from the first frame that saw the scroller move to the last one.
async function record_frames(ms) {
  const s = window.__scroll;
  const scroller = s.scroller();
  const frames = [];
  const started = performance.now();
  for (;;) {
    const now = await s.frame();
    frames.push([now, scroller.scrollTop]);
    if (now - started > ms) break;
  }
  const first = frames.findIndex(([, top], n) => n > 0 && top !== frames[n - 1][1]);
  let last = -1;
  frames.forEach(([, top], n) => {
    if (n > 0 && top !== frames[n - 1][1]) last = n;
  });
  const deltas = [];
  for (let n = Math.max(first, 1); first > 0 && n <= last; n += 1) deltas.push(frames[n][0] - frames[n - 1][0]);
  return { deltas, moved: first > 0 ? frames[last][1] - frames[first - 1][1] : 0 };
}

// The geometry of the top-level window of the application, from xdotool.
function window_geometry(env) {
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "トルバネル"], { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
    .trim()
    .split("\n");
  const text = execFileSync("xdotool", ["getwindowgeometry", "--shell", ids.at(-1)], { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  const value = (key) => Number(text.match(new RegExp(`${key}=(\\d+)`))[1]);
  return { id: ids.at(-1), x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

// The resident memory of every process below `pid` (the application and WebKit's web and
// network processes, started by WebKitWebDriver), in KiB.
function tree_rss_kib(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // The process ended meanwhile.
    }
  }
  const below = (id) => [...parents].filter(([, parent]) => parent === id).flatMap(([child]) => [child, ...below(child)]);
  let total = 0;
  for (const id of below(pid)) {
    try {
      total += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${id}/status`, "utf8"))?.[1] ?? 0);
    } catch {
      // The process ended meanwhile.
    }
  }
  return total;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p + 0.5))];
}

// The index of the longest of `deltas`.
function longest(deltas) {
  return deltas.indexOf(Math.max(...deltas));
}

function frame_figures(deltas) {
  if (deltas.length === 0) return "no frames";
  return `${percentile(deltas, 0.5).toFixed(1)} / ${percentile(deltas, 0.95).toFixed(1)} / ${Math.max(...deltas).toFixed(1)} ms, ${deltas.filter((d) => d > 50).length} over 50 ms of ${deltas.length}`;
}

// One sample: the application of `build` on a copy of `data`; returns its figures.
async function sample(build, data, staff_id, rows, xvfb, work, cache, shots_prefix) {
  const { root, env } = fresh_env(work, xvfb.display, cache);
  cpSync(data, path.join(env.XDG_DATA_HOME, DATA_NAME), { recursive: true });
  const port = await free_port();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "ignore"] });
  const base = `http://127.0.0.1:${port}`;
  let session = null;
  try {
    for (let tries = 0; ; tries += 1) {
      try {
        await fetch(`${base}/status`);
        break;
      } catch (error) {
        if (tries > 100) throw error;
        await sleep(100);
      }
    }
    const binary = path.join(build, "bin", "torvanelis-automation");
    const created = await (
      await fetch(`${base}/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } } }),
      })
    ).json();
    session = created.value?.sessionId;
    if (!session) throw new Error(`no WebDriver session: ${JSON.stringify(created)}`);
    const page = webdriver(base, session);
    await page.call("POST", "/timeouts", { script: SAMPLE_LIMIT_MS });
    for (let tries = 0; ; tries += 1) {
      const state = await page.call("POST", "/execute/sync", { script: "return document.readyState", args: [] });
      if (state === "complete") break;
      if (tries > 300) throw new Error("the page never loaded");
      await sleep(100);
    }
    await page.run(install_helpers);
    await page.run(unlock, TEST_PASSWORD, staff_id);
    const geometry = window_geometry(env);
    const right_edge = geometry.x + geometry.width - 24;
    // Runs `fn` in the page while the screen is watched; returns its result and the
    // times of the screen's changes.
    const watched = async (fn, ...args) => {
      const watch = watch_screen(xvfb.screen_file, right_edge);
      const value = await page.run(fn, ...args);
      const returned = Date.now();
      return { value, returned, changes: await watch.stop() };
    };
    // The last change of the screen from `from` to `to`, in ms after `from`.
    const last_change = (changes, from, to) => {
      const inside = changes.filter((at) => at >= from && at <= to);
      return inside.length ? inside.at(-1) - from : NaN;
    };
    // The times between pictures; changes less than 8 ms apart are one picture read
    // while it was being written.
    const intervals = (changes) => {
      const pictures = changes.filter((at, n) => n === 0 || at - changes[n - 1] >= 8);
      return pictures.slice(1).map((at, n) => at - pictures[n]);
    };
    const figures = {};
    figures.memory_start = tree_rss_kib(driver.pid);
    {
      const { value, returned, changes } = await watched(open_list, rows);
      figures.list = { ...value, screen: last_change(changes, value.clicked, returned) };
    }
    figures.clear = await page.run(list_again, "[data-action='clear-record-filters']", rows);
    await page.run(open_new_form);
    figures.back = await page.run(list_again, ".form-actions [data-nav='records']", rows);
    figures.dialog = [];
    for (let n = 0; n < 3; n += 1) {
      const { value, returned, changes } = await watched(dialog_round);
      figures.dialog.push({
        ...value,
        open_screen: last_change(changes, value.open_clicked, value.close_clicked),
        close_screen: last_change(changes, value.close_clicked, returned),
      });
    }
    for (const [key, step] of [["step100", 100], ["page", "page"]]) {
      const { value, changes } = await watched(scroll_steps, step, 300);
      const during = changes.filter((at) => at >= value.began && at <= value.ended + 200);
      const shown = intervals(during);
      figures[key] = {
        ...value,
        screen: shown,
        page_rate: (value.deltas.length * 1000) / value.deltas.reduce((sum, d) => sum + d, 0),
        screen_rate: (shown.length * 1000) / shown.reduce((sum, d) => sum + d, 0),
      };
    }
    // Real wheel events over the middle of the window, the pointer moved there first.
    await page.run(scroll_to, 0);
    execFileSync("xdotool", ["mousemove", String(geometry.x + Math.floor(geometry.width / 2)), String(geometry.y + Math.floor(geometry.height / 2))], { env, stdio: "ignore" });
    await sleep(500);
    const watch = watch_screen(xvfb.screen_file, right_edge);
    const recording = page.run(record_frames, 2500);
    await sleep(300);
    await new Promise((resolve) => spawn("xdotool", ["click", "--repeat", "60", "--delay", "16", "5"], { env, stdio: "ignore" }).once("exit", resolve));
    figures.wheel = await recording;
    const wheel_changes = await watch.stop();
    figures.wheel.screen = intervals(wheel_changes);
    figures.memory_listed = tree_rss_kib(driver.pid);
    if (shots_prefix) {
      await page.run(scroll_to, 0.5);
      save_screen(xvfb.screen_file, `${shots_prefix}-middle.png`);
      await page.run(scroll_to, 1);
      save_screen(xvfb.screen_file, `${shots_prefix}-end.png`);
      await page.run(scroll_to, 0.3);
      await page.run(dialog_open);
      save_screen(xvfb.screen_file, `${shots_prefix}-dialog.png`);
      await page.run(dialog_close);
      // A record's form, scrolled half-way: its save bar is sticky at the window's bottom.
      await page.run(open_form);
      await page.run(scroll_to, 0.5);
      save_screen(xvfb.screen_file, `${shots_prefix}-form.png`);
    }
    return figures;
  } finally {
    if (session) {
      await fetch(`${base}/session/${session}`, { method: "DELETE" }).catch(() => {});
    }
    await stop(driver);
    rmSync(root, { recursive: true, force: true });
  }
}

function report(label, samples) {
  const pick = (get) => samples.map(get);
  const med = (values) => percentile(values, 0.5).toFixed(0);
  const range = (values) => `${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)}`;
  const show = (name, values) => console.log(`  ${name.padEnd(26)} median ${med(values)} ms (${range(values)})`);
  const frames = (name, values) => console.log(`  ${name.padEnd(26)} ${frame_figures(values)}`);
  console.log(label);
  show("list, page frame", pick((s) => s.list.drawn));
  show("条件をクリア, page frame", pick((s) => s.clear));
  show("back from the form", pick((s) => s.back));
  const mib = (kib) => (kib / 1024).toFixed(0);
  console.log(`  ${"memory, home / listed".padEnd(26)} ${samples.map((s) => `${mib(s.memory_start)}/${mib(s.memory_listed)} MiB (${(s.memory_listed / s.memory_start).toFixed(2)}x)`).join(", ")}`);
  show("list, on screen", pick((s) => s.list.screen));
  show("dialog open, page frame", samples.flatMap((s) => s.dialog.map((d) => d.open)));
  show("dialog open, on screen", samples.flatMap((s) => s.dialog.map((d) => d.open_screen)));
  show("dialog close, page frame", samples.flatMap((s) => s.dialog.map((d) => d.close)));
  show("dialog close, on screen", samples.flatMap((s) => s.dialog.map((d) => d.close_screen)));
  for (const [key, name] of [["step100", "100px/frame"], ["page", "page/frame"], ["wheel", "wheel"]]) {
    frames(`${name}, page frames`, samples.flatMap((s) => s[key].deltas));
    frames(`${name}, screen changes`, samples.flatMap((s) => s[key].screen));
    if (key !== "wheel") {
      console.log(`  ${`${name}, per second`.padEnd(26)} page frames ${med(pick((s) => s[key].page_rate))}, pictures ${med(pick((s) => s[key].screen_rate))}`);
    }
  }
  console.log(`  wheel moved ${pick((s) => s.wheel.moved).join(", ")} px`);
}

async function main() {
  const work = mkdtempSync(path.join(tmpdir(), "tv-scroll-bench-"));
  const xvfb = await start_xvfb(work, SCREEN);
  if (SHOTS) mkdirSync(SHOTS, { recursive: true });
  try {
    for (const rows of ROW_COUNTS) {
      const data = path.join(work, `data-${rows}`);
      // The data is made by the first build that has a test host (a scratch build of the
      // shell alone need not have one).
      const host_build = BUILDS.find((build) => existsSync(path.join(build, "bin", "torvanelis-test-host")));
      if (!host_build) throw new Error("none of the builds has bin/torvanelis-test-host");
      const staff_id = await prepare_data(host_build, data, rows);
      const caches = BUILDS.map((_, n) => path.join(work, `cache-${rows}-${n}`));
      const results = BUILDS.map(() => []);
      // Round 0 fills each build's cache and is not counted.
      for (let round = 0; round <= RUNS; round += 1) {
        for (let n = 0; n < BUILDS.length; n += 1) {
          const before = load();
          const shots = SHOTS && round === 1 ? path.join(SHOTS, `${rows}-${path.basename(BUILDS[n])}`) : null;
          const figures = await sample(BUILDS[n], data, staff_id, rows, xvfb, work, caches[n], shots);
          const f = (v) => v.toFixed(0);
          console.log(
            `rows ${rows} round ${round} ${BUILDS[n]}: list ${f(figures.list.drawn)}/${f(figures.list.screen)} ms, ` +
              `clear ${f(figures.clear)} ms, back ${f(figures.back)} ms, memory ${f(figures.memory_start / 1024)}/${f(figures.memory_listed / 1024)} MiB, ` +
              `dialog ${figures.dialog.map((d) => `${f(d.open)}/${f(d.open_screen)} ${f(d.close)}/${f(d.close_screen)}`).join(", ")}; ` +
              `100px ${frame_figures(figures.step100.deltas)} (longest: frame ${longest(figures.step100.deltas)}) | screen ${frame_figures(figures.step100.screen)}; ` +
              `page ${frame_figures(figures.page.deltas)} | screen ${frame_figures(figures.page.screen)}; ` +
              `rates page/screen 100px ${f(figures.step100.page_rate)}/${f(figures.step100.screen_rate)} page ${f(figures.page.page_rate)}/${f(figures.page.screen_rate)} per s; ` +
              `wheel ${frame_figures(figures.wheel.deltas)} | screen ${frame_figures(figures.wheel.screen)}; ` +
              `scroller ${figures.step100.scroller}; load ${before} -> ${load()}`,
          );
          if (round > 0) results[n].push(figures);
        }
      }
      for (let n = 0; n < BUILDS.length && RUNS > 0; n += 1) report(`${rows} rows, ${BUILDS[n]}:`, results[n]);
    }
  } finally {
    await stop(xvfb.child);
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
