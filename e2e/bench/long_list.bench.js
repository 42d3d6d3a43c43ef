// Page benchmark, run by hand: the record list with 1,000 and 10,000 real records, for
// two builds side by side in one Chromium tab (this build and another, e.g. main's), the
// sides alternating sample by sample. Each build's test host gets its own data folder: a
// password, one operator, one user and N records of this month (one made through the
// commands, the rest copies written with sqlite3). Measured in the page:
//
//   clear      "条件をクリア": from the end of the list reply (the resource timing of its
//              bridge request) to the first frame after the list is drawn;
//   search     "検索する" with the month filter: the same;
//   back       "キャンセル" of the new-record form back to the list (no reply): from the
//              click to the first frame after the list is drawn;
//   scroll     the window scrolled one viewport height per animation frame for 120
//              frames from the top: the frame intervals (median, 95th percentile, largest);
//   rows       the table rows in the document after the list is drawn.
//
// "The first frame after" is a requestAnimationFrame callback after the drawing's frame,
// so style, layout and paint of the drawing are in it. Median (smallest-largest) in ms.
//
// Run: BUILDS=build,/work/wt/baseline/build RUNS=5 node e2e/bench/long_list.bench.js
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { start_app } from "../harness.js";
import { page_today, record_input, user_input, must_invoke, set_up_through_commands } from "../steps.js";

const repo_root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const BUILDS = (process.env.BUILDS ?? "build").split(",").map((dir) => path.resolve(repo_root, dir));
const SIZES = (process.env.ROWS ?? "1000,10000").split(",").map(Number);
const RUNS = Number(process.env.RUNS ?? 5);

// Makes `count` records in the fixture's data folder.
async function make_data(app, count) {
  const [staff] = await set_up_through_commands(app);
  const user = await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者長" }) });
  await must_invoke(app, "create_support_record", { input: record_input(user.id, staff.id, await page_today(app.page)) });
  const columns =
    "user_id, record_date, attendance_code, attendance_label, start_time, end_time, condition_code, " +
    "condition_label, mood_code, mood_label, staff_id, staff_name_snapshot";
  execFileSync("sqlite3", [
    path.join(app.data_dir, "torva_nelis_quamo.sqlite3"),
    `WITH RECURSIVE n(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM n WHERE x < ${count}) ` +
      `INSERT INTO support_records (${columns}, work_content, duplicate_key) ` +
      `SELECT ${columns}, '軽作業 ' || x, 'copy-' || x FROM support_records, n WHERE support_records.id = 1;`,
  ]);
  await must_invoke(app, "set_current_operator", { staffId: staff.id });
}

// In the page: clicks `selector`, waits until the list is drawn with `rows_wanted` rows
// (after the reply to its list request when `with_reply`), then one more frame; answers
// {reply_end, clicked, drawn} in page time.
async function timed_click(page, selector, rows_wanted, with_reply) {
  return page.evaluate(
    async ([sel, rows, reply_wanted]) => {
      performance.clearResourceTimings();
      const reply = () =>
        performance
          .getEntriesByType("resource")
          .filter((entry) => entry.name.endsWith("/invoke/list_support_records"))
          .at(-1) ?? null;
      const clicked = performance.now();
      document.querySelector(sel).click();
      const drawn = await new Promise((resolve) => {
        const check = () => {
          const panel = document.querySelector('section[aria-labelledby="record-list-title"]');
          const badge = panel?.querySelector(".sample-label");
          const ready =
            (!reply_wanted || reply() !== null) &&
            badge?.textContent === `${rows}件` &&
            !panel.querySelector(".mock-status") &&
            panel.querySelector("tbody tr td");
          if (ready) requestAnimationFrame((time) => resolve(time));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      });
      return { reply_end: reply_wanted ? reply().responseEnd : null, clicked, drawn };
    },
    [selector, rows_wanted, with_reply],
  );
}

async function scroll_frames(page) {
  return page.evaluate(async () => {
    window.scrollTo(0, 0);
    const gaps = [];
    let last = await new Promise((resolve) => requestAnimationFrame(resolve));
    for (let i = 0; i < 120; i += 1) {
      window.scrollBy(0, window.innerHeight);
      const now = await new Promise((resolve) => requestAnimationFrame(resolve));
      gaps.push(now - last);
      last = now;
    }
    return gaps;
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return `${median(sorted).toFixed(0)} (${sorted[0].toFixed(0)}-${sorted.at(-1).toFixed(0)})`;
}

const results = {};
for (const size of SIZES) {
  const sides = [];
  for (const build of BUILDS) {
    process.env.TV_BUILD_DIR = build;
    const app = await start_app();
    await make_data(app, size);
    sides.push({ build, app });
  }
  // One tab for every side: the first fixture's.
  const page = sides[0].app.page;
  for (let run = 0; run < RUNS; run += 1) {
    for (const { build, app } of run % 2 === 0 ? sides : [...sides].reverse()) {
      const key = `${size} ${path.relative(repo_root, build) || build}`;
      const r = (results[key] ??= { clear: [], search: [], back: [], scroll: [], rows: [] });
      await page.goto(`${app.base_url}/index.html`);
      await page.evaluate(() => localStorage.setItem("torva-nelis-quamo-setup-guide:1.0.0", "acknowledged"));
      await page.reload();
      await page.waitForSelector(".operator-status strong");
      await page.click('[data-nav="records"]');
      await page.waitForSelector("main tbody tr td", { timeout: 120000 });
      const clear = await timed_click(page, '[data-action="clear-record-filters"]', size, true);
      r.clear.push(clear.drawn - clear.reply_end);
      await page.fill('[data-filter-field="month"]', (await page_today(page)).slice(0, 7));
      const search = await timed_click(page, '[data-action="search-records"]', size, true);
      r.search.push(search.drawn - search.reply_end);
      await page.click('[data-nav="record-new"]');
      await page.waitForSelector(".form-actions");
      const back = await timed_click(page, '.form-actions [data-nav="records"]', size, false);
      r.back.push(back.drawn - back.clicked);
      r.rows.push(await page.evaluate(() => document.querySelectorAll("main tbody tr").length));
      r.scroll.push(...(await scroll_frames(page)));
      console.error(`${key} run ${run + 1}: clear ${r.clear.at(-1).toFixed(0)} search ${r.search.at(-1).toFixed(0)} back ${r.back.at(-1).toFixed(0)}`);
    }
  }
  for (const { app } of sides) await app.close();
}

console.log("| rows, build | clear | search | back from the form | scroll frame median / p95 / max | rows in the document |");
console.log("|---|---:|---:|---:|---:|---:|");
for (const [key, r] of Object.entries(results)) {
  const gaps = [...r.scroll].sort((a, b) => a - b);
  const p95 = gaps[Math.floor(gaps.length * 0.95)];
  console.log(
    `| ${key} | ${summary(r.clear)} | ${summary(r.search)} | ${summary(r.back)} | ${median(gaps).toFixed(1)} / ${p95.toFixed(1)} / ${gaps.at(-1).toFixed(0)} | ${median(r.rows)} |`,
  );
}
