// Page benchmark, run by hand: what the page's drawings cost around a long record list.
// It runs the real page against the test host in Debian's Chromium; the record list is
// a fake answered in the browser (as in records_render.bench.js), with the keys of a row
// the back end returned. Four measurements, all in one browser run:
//
//   unrelated   a drawing for a reason that has nothing to do with the list (a dialog
//               opened and cancelled; an operator change with its notice) while 1,000
//               and 10,000 rows are listed: the main thread's work, its style and layout
//               part, how many layouts ran, and whether the table's row nodes are still
//               the same nodes afterwards;
//   first       the record view's first drawing of 1,000 rows (from an empty list),
//               beside a plain table of the same rows with the page's classes and cells,
//               every row in the document, put into the same tab (the samples of the
//               two alternate);
//   unlock      the drawings from a click on the unlock button to the settled page while
//               1,000 records are listed;
//   archive     the drawings from "無効にする" in the archive dialog to the settled list.
//
// Work is read from Chromium's own counters (the DevTools Performance domain: the
// duration of every main-thread task, of script, of style recalculation and of layout,
// and the number of layouts), taken before the trigger and after the page has drawn
// and a forced layout; the triggers run inside the page by plain DOM clicks, so that
// the benchmark's own driving adds no work. Beside the script time two parts of it are
// timed in the page: the animation-frame callbacks (where the page draws) and the calls
// of focus() (where Chromium, unlike WebKitGTK, looks through every form control that
// belongs to no form when a field takes focus: 20 ms and more at 10,000 rows). A "quiet" row measures the same steps with
// no trigger, the floor of the method. A drawing is a batch of changes under the root
// element, as a MutationObserver delivers them; replacements of the root's whole
// content are counted apart. Every sample starts after a full garbage collection.
//
// Run: node e2e/bench/page_drawings.bench.js   (TV_BUILD_DIR picks the test host's build)
import { chromium } from "playwright-core";
import { chromium_args, start_app, viewport } from "../harness.js";
import {
  page_today,
  record_input,
  user_input,
  TEST_PASSWORD,
  dismiss_setup_guide_for_good,
  must_invoke,
  set_up_through_commands,
  wait_for_text,
  wait_for_title,
} from "../steps.js";
import { fake_record_rows } from "../held_replies.js";

const SIZES = [1000, 10000];
const UNRELATED_SAMPLES = { 1000: 9, 10000: 5 };
const FIRST_SAMPLES = 7;
const UNLOCK_SAMPLES = 5;
const ARCHIVE_SAMPLES = 3;

// The harness's Chromium flags, and the collector exposed to the page as window.gc.
const CHROMIUM_ARGS = [...chromium_args, "--js-flags=--expose-gc"];

// Installed before any script of the page: counts the batches of changes under the root
// element and the replacements of its whole content, and offers the in-page helpers the
// triggers use.
function install_probes() {
  const probes = { batches: 0, replaced: 0, last_change: 0, focus_ms: 0, frame_ms: 0 };
  window.__probes = probes;
  // The time spent inside focus(), summed: Chromium does work there that WebKitGTK does
  // not (see the README), so it is reported beside the script time it is part of.
  const focus = HTMLElement.prototype.focus;
  HTMLElement.prototype.focus = function (...args) {
    const start = performance.now();
    try {
      return focus.apply(this, args);
    } finally {
      probes.focus_ms += performance.now() - start;
    }
  };
  new MutationObserver((records) => {
    if (records.some((record) => record.target === document.getElementById("app") || document.getElementById("app")?.contains(record.target))) {
      probes.batches += 1;
      probes.last_change = performance.now();
    }
  }).observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  // The time spent in animation-frame callbacks, summed: the page draws in them (the
  // benchmark's own frame waits add next to nothing).
  const request_frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    request_frame((time) => {
      const start = performance.now();
      try {
        callback(time);
      } finally {
        probes.frame_ms += performance.now() - start;
      }
    });
  const inner = Object.getOwnPropertyDescriptor(Element.prototype, "innerHTML");
  Object.defineProperty(Element.prototype, "innerHTML", {
    configurable: true,
    get: inner.get,
    set(html) {
      if (this.id === "app") probes.replaced += 1;
      inner.set.call(this, html);
    },
  });
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  window.__bench = {
    frame,
    // Resolves once `test()` holds, checking once per frame.
    async until(test) {
      while (!test()) await frame();
    },
    // Two frames, then a forced style and layout pass.
    async drawn() {
      await frame();
      await frame();
      void document.body.offsetHeight;
    },
    // Resolves once nothing under the root changed for `quiet_ms` (checked per frame).
    async quiet(quiet_ms) {
      for (;;) {
        await frame();
        if (performance.now() - probes.last_change >= quiet_ms) return;
      }
    },
    // The first and the middle row of the record table now; `kept()` tells whether both
    // are still the same nodes at the same places.
    // (Read through the table body's children rather than a query over all rows, which
    // would cost the sample a few ms of its own at 10,000 rows.)
    row_marks() {
      const body = () => document.querySelector(".panel tbody");
      const at = (index) => body()?.children[index] ?? null;
      const half = () => Math.floor((body()?.childElementCount ?? 0) / 2);
      const first = at(0);
      const middle = at(half());
      return () => first !== null && at(0) === first && at(half()) === middle;
    },
    click(selector) {
      const element = document.querySelector(selector);
      if (!element) throw new Error(`nothing matches ${selector}`);
      element.click();
    },
    // Sets a control's value as a user would, with its input event.
    set_value(selector, value) {
      const element = document.querySelector(selector);
      element.value = value;
      element.dispatchEvent(new Event("input", { bubbles: true }));
      element.dispatchEvent(new Event("change", { bubbles: true }));
    },
  };
}

// Chromium's counters of the page's main thread, in ms (counts as they are).
async function counters(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const value = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
  return {
    task: value("TaskDuration") * 1000,
    script: value("ScriptDuration") * 1000,
    style: value("RecalcStyleDuration") * 1000,
    layout: value("LayoutDuration") * 1000,
    layouts: value("LayoutCount"),
  };
}

// The counters' growth from `before` to `after`.
function growth(before, after) {
  return Object.fromEntries(Object.keys(before).map((key) => [key, after[key] - before[key]]));
}

// Runs `work` (an async function run inside the page with the helpers and `arg`) after a
// full garbage collection, and returns the growth of the counters over it.
async function measure(page, cdp, work, arg) {
  await page.evaluate(() => {
    window.gc();
    if (window.__probes) Object.assign(window.__probes, { focus_ms: 0, frame_ms: 0 });
  });
  const before = await counters(cdp);
  const result = await page.evaluate(work, arg);
  const after = await counters(cdp);
  const { focus, frames } = await page.evaluate(() => ({
    focus: window.__probes?.focus_ms ?? 0,
    frames: window.__probes?.frame_ms ?? 0,
  }));
  return { ...growth(before, after), focus, frames, result };
}

// The median and the smallest of `values`.
function summarize(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0] };
}

// "median (smallest)" of `key` over `samples`, with `digits` decimals.
function figure(samples, key, digits = 1) {
  const { median, min } = summarize(samples.map((sample) => sample[key]));
  return `${median.toFixed(digits)} (${min.toFixed(digits)})`;
}

// One line of a result table.
function line(label, samples, extra = "") {
  const parts = [
    `task ${figure(samples, "task")}`,
    `script ${figure(samples, "script")}`,
    `in drawing frames ${figure(samples, "frames")}`,
    `in focus() ${figure(samples, "focus")}`,
    `style+layout ${figure(samples.map((sample) => ({ v: sample.style + sample.layout })), "v")}`,
    `layouts ${figure(samples, "layouts", 0)}`,
  ];
  console.log(`${label.padEnd(44)} ${parts.join("   ")}${extra}`);
}

// In the page: the steps every sample ends with, and nothing else (the method's floor).
async function quiet_steps() {
  await window.__bench.drawn();
  return {};
}

// In the page: opens the archive dialog of the first row and cancels it. Reports whether
// the first and the middle row are the same nodes afterwards.
async function dialog_opened_and_cancelled() {
  const bench = window.__bench;
  const kept = bench.row_marks();
  bench.click("[data-record-archive]");
  await bench.until(() => document.querySelector(".modal [data-action='close-dialog']"));
  await bench.frame();
  bench.click(".modal [data-action='close-dialog']");
  await bench.until(() => !document.querySelector(".modal-backdrop"));
  await bench.drawn();
  return { kept: kept() };
}

// In the page: makes staff member `staff_id` the operator through the dialog, which
// ends with the notice. Reports whether the rows are the same nodes afterwards.
async function operator_changed(staff_id) {
  const bench = window.__bench;
  const kept = bench.row_marks();
  bench.click("[data-action='open-operator-dialog']");
  await bench.until(() => document.querySelector("[data-operator-select='true']"));
  await bench.frame();
  bench.set_value("[data-operator-select='true']", String(staff_id));
  bench.click(".modal [data-action='confirm-operator']");
  await bench.until(() => !document.querySelector(".modal-backdrop") && document.querySelector(".toast"));
  await bench.drawn();
  return { kept: kept() };
}

// In the page: "検索する", then waits until `count` rows are listed and drawn.
async function search_and_draw(count) {
  const bench = window.__bench;
  bench.click("[data-action='search-records']");
  // The count badge tells the rows listed (a list drawn a window at a time holds only
  // the rows near the viewport).
  const shown = () =>
    document.querySelector("section[aria-labelledby='record-list-title'] .sample-label")?.textContent === `${count}件` &&
    !document.querySelector(".panel .mock-status") &&
    (count > 0 ? document.querySelector(".panel tbody tr td") : document.querySelector(".empty-state"));
  await bench.until(shown);
  await bench.drawn();
  return {};
}

// The markup of a plain table of `rows` (SupportRecordSummary rows) with the page's own
// classes and cells, every row in the document: the record table as a page that draws
// it whole would, the floor of the record view's first drawing.
function plain_table_html(rows) {
  const escape = (text) =>
    String(text ?? "").replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;");
  const heads = ["記録日", "利用者コード", "表示名", "出席区分", "開始時刻", "終了時刻", "体調", "気分", "記録職員名", "操作"];
  const head = `<thead><tr>${heads.map((text) => `<th scope="col">${text}</th>`).join("")}</tr></thead>`;
  const body = rows
    .map((row) => {
      const date = row.recordDate.replaceAll("-", "/");
      return (
        `<tr><td>${escape(date)}</td><td><strong class="code-text">${escape(row.userCode)}</strong></td>` +
        `<td>${escape(row.userDisplayName)}</td><td><span class="status-chip">${escape(row.attendanceLabel)}</span></td>` +
        `<td>${escape(row.startTime || "-")}</td><td>${escape(row.endTime || "-")}</td><td>${escape(row.conditionLabel)}</td>` +
        `<td>${escape(row.moodLabel)}</td><td>${escape(row.staffNameSnapshot)}</td>` +
        `<td><div class="table-actions"><button type="button" class="small-button">編集</button>` +
        `<button type="button" class="small-button muted">その他の操作: 無効にする</button></div></td></tr>`
      );
    })
    .join("");
  return `<div class="table-wrap"><table class="record-table with-actions">${head}<tbody>${body}</tbody></table></div>`;
}

// In the page, outside its root: puts the plain table in, forces style and layout.
async function plain_table_drawn(html) {
  let host = document.getElementById("bench-plain-table");
  if (!host) {
    host = document.createElement("div");
    host.id = "bench-plain-table";
    host.className = "main-content";
    document.body.append(host);
  }
  host.innerHTML = html;
  void document.body.offsetHeight;
  return {};
}

// In the page: takes the plain table out again.
async function plain_table_removed() {
  document.getElementById("bench-plain-table")?.remove();
  void document.body.offsetHeight;
  return {};
}

// In the page: locks with the header's button and waits for the unlock screen.
async function lock_by_button() {
  const bench = window.__bench;
  bench.click("[data-action='manual-lock']");
  await bench.until(() => document.querySelector("[data-auth-field='unlockPassword']"));
  await bench.quiet(300);
  return {};
}

// In the page: enters the password, resets the counts, clicks unlock and waits until
// the operator choice is shown and nothing changed for 500 ms. Reports the drawings and
// the time from the click to the last change.
async function unlock_and_settle(password) {
  const bench = window.__bench;
  const probes = window.__probes;
  bench.set_value("[data-auth-field='unlockPassword']", password);
  await bench.quiet(200);
  probes.batches = 0;
  probes.replaced = 0;
  const clicked = performance.now();
  bench.click("[data-action='unlock-app']");
  await bench.until(() => document.querySelector("[data-operator-select='true']"));
  await bench.quiet(500);
  void document.body.offsetHeight;
  return { batches: probes.batches, replaced: probes.replaced, ms: probes.last_change - clicked };
}

// In the page: chooses `staff_id` as the operator and waits until the page is quiet.
async function choose_operator(staff_id) {
  const bench = window.__bench;
  bench.set_value("[data-operator-select='true']", String(staff_id));
  bench.click(".modal [data-action='confirm-operator']");
  await bench.until(() => !document.querySelector(".modal-backdrop"));
  await bench.quiet(300);
  return {};
}

// In the page: archives record `id` from the list with a reason and waits until the page
// is quiet. Reports the drawings from the click on "無効にする".
async function archive_from_list(id) {
  const bench = window.__bench;
  const probes = window.__probes;
  bench.click(`[data-record-archive="${id}"]`);
  await bench.until(() => document.querySelector("[data-archive-reason]"));
  bench.set_value("[data-archive-reason]", "計測のため");
  await bench.quiet(200);
  probes.batches = 0;
  probes.replaced = 0;
  const clicked = performance.now();
  bench.click(".modal [data-action='confirm-archive']");
  await bench.until(() => !document.querySelector(".modal-backdrop") && document.querySelector(".toast"));
  await bench.quiet(500);
  void document.body.offsetHeight;
  return { batches: probes.batches, replaced: probes.replaced, ms: probes.last_change - clicked };
}

async function main() {
  const app = await start_app();
  let browser = null;
  try {
    const staff = await set_up_through_commands(app, ["職員A", "職員B"]);
    const user = await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者1" }) });
    const today = await page_today(app.page);
    // Straight to the host: the harness's page leaves below.
    const make_record = async () => {
      const answer = await app.post("/invoke/create_support_record", { input: record_input(user.id, staff[0].id, today) });
      if (answer.body?.ok !== true) throw new Error(`create_support_record failed: ${JSON.stringify(answer.body)}`);
      return answer.body.value;
    };
    await make_record();
    const filters = { month: null, recordDate: null, userId: null, attendanceCode: null };
    const [real_row] = await must_invoke(app, "list_support_records", { filters });
    const keys = Object.keys(real_row);

    // The harness's page leaves, so that only the benchmark's page runs the application.
    await app.page.goto("about:blank");
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    const page_errors = [];
    page.on("pageerror", (error) => page_errors.push(error.message));
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");

    // The list the page is answered with; `extra` rows (real ones) lead it.
    let listed = [];
    let extra = [];
    await page.route(
      (url) => url.pathname === "/invoke/list_support_records",
      (route) =>
        route.fulfill({
          status: 200,
          contentType: "application/json",
          body: JSON.stringify({ ok: true, value: [...extra, ...listed] }),
        }),
    );
    await page.addInitScript(install_probes);
    await page.goto(`${app.base_url}/index.html`, { waitUntil: "load" });
    await dismiss_setup_guide_for_good(page);
    await page.reload();
    await wait_for_text(page, ".operator-status strong", "職員A");
    await page.getByRole("button", { name: "記録一覧", exact: true }).click();
    await wait_for_title(page, "支援記録一覧");

    console.log(`page drawings, Chromium ${browser.version()}, ${viewport.width}x${viewport.height}, ms: median (smallest)`);
    console.log("");
    console.log("drawings for an unrelated reason");
    let operator_turn = 1;
    for (const count of SIZES) {
      listed = fake_record_rows(count, keys, today);
      await page.evaluate(search_and_draw, count);
      const quiet = [];
      const dialog = [];
      const operator = [];
      for (let sample = 0; sample < UNRELATED_SAMPLES[count]; sample += 1) {
        quiet.push(await measure(page, cdp, quiet_steps));
        dialog.push(await measure(page, cdp, dialog_opened_and_cancelled));
        operator.push(await measure(page, cdp, operator_changed, staff[operator_turn].id));
        operator_turn = 1 - operator_turn;
      }
      const kept = (samples) => `   rows kept: ${samples.every((sample) => sample.result.kept) ? "yes" : samples.some((sample) => sample.result.kept) ? "sometimes" : "no"}`;
      line(`${count} rows, quiet (the method's floor)`, quiet);
      line(`${count} rows, dialog opened and cancelled`, dialog, kept(dialog));
      line(`${count} rows, operator changed, notice shown`, operator, kept(operator));
    }

    console.log("");
    console.log("first drawing of 1000 rows");
    const thousand = fake_record_rows(1000, keys, today);
    listed = thousand;
    const plain_html = plain_table_html(thousand);
    const record_view = [];
    const plain = [];
    // The record view and the plain table alternate in the same tab, sample by sample.
    for (let sample = 0; sample < FIRST_SAMPLES; sample += 1) {
      listed = [];
      await page.evaluate(search_and_draw, 0);
      // A new list each time, so that nothing of the last one can be reused.
      listed = thousand.map((row) => ({ ...row, id: row.id + (sample + 1) * 100000 }));
      record_view.push(await measure(page, cdp, search_and_draw, 1000));
      plain.push(await measure(page, cdp, plain_table_drawn, plain_html));
      await page.evaluate(plain_table_removed);
    }
    const ratio = (a, b) => (summarize(a.map((s) => s.task)).median / summarize(b.map((s) => s.task)).median).toFixed(2);
    line("record view (from an empty list)", record_view);
    line("plain table of 1000 rows, the page's classes", plain, `   record view / this: ${ratio(record_view, plain)}x`);

    console.log("");
    console.log("drawings on unlock and on archive, 1000 records listed");
    listed = thousand;
    await page.evaluate(search_and_draw, 1000);
    const unlocks = [];
    for (let sample = 0; sample < UNLOCK_SAMPLES; sample += 1) {
      await page.evaluate(lock_by_button);
      const sample_result = await measure(page, cdp, unlock_and_settle, TEST_PASSWORD);
      unlocks.push(sample_result);
      await page.evaluate(choose_operator, staff[0].id);
    }
    const archives = [];
    for (let sample = 0; sample < ARCHIVE_SAMPLES; sample += 1) {
      const record = await make_record();
      extra = [{ ...real_row, id: record.id, updatedAt: record.updatedAt }];
      await page.evaluate(search_and_draw, 1001);
      extra = [];
      archives.push(await measure(page, cdp, archive_from_list, record.id));
    }
    const drawings = (samples) =>
      `   drawings ${samples.map((s) => s.result.batches).join("/")}, root replaced ${samples.map((s) => s.result.replaced).join("/")}, click to last change ${figure(samples.map((s) => ({ v: s.result.ms })), "v", 0)}`;
    line("unlock", unlocks, drawings(unlocks));
    line("archive from the list", archives, drawings(archives));

    if (page_errors.length > 0) throw new Error(page_errors.join("\n"));
  } finally {
    if (browser) await browser.close();
    await app.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
