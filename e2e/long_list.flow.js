// A long record list in Chromium against the test host, and the record form's sticky
// save bar: 10,000 records listed draw only the rows near the viewport, with the whole
// table's row count and each row's place for assistive technology and the table's full
// height; scrolling to the end shows the last row, Tab walks the rows' buttons in order
// past the rows drawn at first, and the last row's edit button opens that very record;
// every field of the record form reached by Tab stands wholly above the save bar, at
// 960x720 and at 800x600.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { before, describe, test } from "node:test";
import {
  fresh_home,
  page_today,
  record_input,
  user_input,
  dismiss_setup_guide_for_good,
  must_invoke,
  nav_button,
  set_up_through_commands,
  wait_for_title,
} from "./steps.js";
import { use_app } from "./harness.js";
import { track_requests } from "./held_replies.js";

const app = use_app();
const ROWS = 10000;
const ids = { staff: 0 };
let tracker = null;

// Makes `count` records of this month: one through the commands, the rest copies of it
// written straight into the database file (the commands would take minutes), each with
// a work content of its own number.
async function make_records(count) {
  const [staff] = await set_up_through_commands(app);
  ids.staff = staff.id;
  const user = await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者長" }) });
  const today = await page_today(app.page);
  await must_invoke(app, "create_support_record", { input: record_input(user.id, staff.id, today) });
  const columns =
    "user_id, record_date, attendance_code, attendance_label, start_time, end_time, condition_code, " +
    "condition_label, mood_code, mood_label, staff_id, staff_name_snapshot";
  const sql =
    `WITH RECURSIVE n(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM n WHERE x < ${count}) ` +
    `INSERT INTO support_records (${columns}, work_content, duplicate_key) ` +
    `SELECT ${columns}, '軽作業 ' || x, 'copy-' || x FROM support_records, n WHERE support_records.id = 1;`;
  execFileSync("sqlite3", [path.join(app.data_dir, "torva_nelis_quamo.sqlite3"), sql]);
}

// The record list's table as drawn: the row count, the drawn rows' places, the body's
// height and whether the rows drawn near the viewport follow each other.
function table_facts(page) {
  return page.evaluate(() => {
    const table = document.querySelector("table[aria-rowcount]");
    const rows = [...table.querySelectorAll("tbody tr[aria-rowindex]")];
    return {
      rowcount: Number(table.getAttribute("aria-rowcount")),
      indexes: rows.map((row) => Number(row.getAttribute("aria-rowindex"))),
      body_height: table.tBodies[0].getBoundingClientRect().height,
      row_height: rows[0].getBoundingClientRect().height,
      page_height: document.documentElement.scrollHeight,
    };
  });
}

// The place of the row that holds the focus, and which of its buttons has it.
function focused_row(page) {
  return page.evaluate(() => {
    const button = document.activeElement;
    const row = button.closest("tr[aria-rowindex]");
    return row ? { index: Number(row.getAttribute("aria-rowindex")), edit: button.hasAttribute("data-record-edit") } : null;
  });
}

// Waits for two animation frames: the window has followed a scroll.
function frames(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

describe("a long record list", () => {
  before(async () => {
    await make_records(ROWS);
    tracker = track_requests(app.page);
    await dismiss_setup_guide_for_good(app.page);
    await fresh_home(app, tracker, ids.staff, "職員A");
    await nav_button(app.page, "記録一覧").click();
    await wait_for_title(app.page, "支援記録一覧");
    await app.page.waitForSelector('tbody[data-row-window] tr[aria-rowindex="2"]');
  });

  test("draws only the rows near the viewport, in a table of the whole list's height", async () => {
    const { page } = app;
    assert.equal(await page.locator('section[aria-labelledby="record-list-title"] .sample-label').textContent(), `${ROWS}件`);
    const facts = await table_facts(page);
    assert.equal(facts.rowcount, ROWS + 1);
    assert.ok(facts.indexes.length < 60, `${facts.indexes.length} rows drawn`);
    assert.deepEqual(facts.indexes.slice(0, 3), [2, 3, 4]);
    assert.equal(facts.indexes.at(-1), ROWS + 1, "the last row is drawn for Shift+Tab");
    assert.ok(Math.abs(facts.body_height - ROWS * facts.row_height) < 2, `body ${facts.body_height} px`);
    assert.ok(facts.row_height < 80, `rows of ${facts.row_height} px are one line high`);
  });

  test("scrolled to the end, shows the last rows in order and the rows around them", async () => {
    const { page } = app;
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await frames(page);
    const facts = await table_facts(page);
    const near_end = facts.indexes.filter((index) => index > ROWS - 30);
    assert.deepEqual(near_end, Array.from({ length: near_end.length }, (_, i) => ROWS + 2 - near_end.length + i));
    assert.ok(facts.indexes.length < 60, `${facts.indexes.length} rows drawn`);
    const last = page.locator(`tr[aria-rowindex="${ROWS + 1}"]`);
    assert.ok(await last.isVisible());
    const box = await last.boundingBox();
    assert.ok(box.y + box.height <= (page.viewportSize().height), "the last row is in the viewport");
  });

  test("Tab walks every row's buttons in order beyond the rows drawn at first", async () => {
    const { page } = app;
    await page.evaluate(() => window.scrollTo(0, 0));
    await frames(page);
    await page.locator('tr[aria-rowindex="2"] [data-record-edit]').focus();
    const steps = 120;
    for (let step = 1; step <= steps; step += 1) {
      await page.keyboard.press("Tab");
      const where = await focused_row(page);
      assert.deepEqual(where, { index: 2 + Math.floor(step / 2), edit: step % 2 === 0 }, `after ${step} Tabs`);
    }
    for (let step = 1; step <= 6; step += 1) await page.keyboard.press("Shift+Tab");
    assert.deepEqual(await focused_row(page), { index: 59, edit: true });
    const facts = await table_facts(page);
    assert.ok(facts.indexes.length < 80, `${facts.indexes.length} rows drawn`);
  });

  test("the last row reached by Shift+Tab from the page's top opens that very record", async () => {
    const { page } = app;
    await page.evaluate(() => window.scrollTo(0, 0));
    await nav_button(page, "ホーム").focus();
    // Shift+Tab from the first button leaves the page for the browser's own controls, the
    // next comes back in at the page's end: the last row's buttons.
    let where = null;
    for (let presses = 0; presses < 4 && !(where?.index === ROWS + 1 && where.edit); presses += 1) {
      await page.keyboard.press("Shift+Tab");
      where = await focused_row(page);
    }
    assert.deepEqual(where, { index: ROWS + 1, edit: true });
    const id = await page.evaluate(() => Number(document.activeElement.getAttribute("data-record-edit")));
    const expected = (await must_invoke(app, "get_support_record", { id })).workContent;
    await page.keyboard.press("Enter");
    await wait_for_title(page, "支援記録編集");
    await page.waitForFunction(
      (text) => document.querySelector('[data-record-field="workContent"]')?.value === text,
      expected,
    );
  });
});

describe("the record form's sticky save bar", () => {
  for (const size of [{ width: 960, height: 720 }, { width: 800, height: 600 }]) {
    test(`every field reached by Tab stands wholly above the bar at ${size.width}x${size.height}`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      await nav_button(page, "新規記録").click();
      await wait_for_title(page, "支援記録登録");
      await page.locator('[data-record-field="recordDate"]').focus();
      const covered = [];
      for (let stop = 0; stop < 80; stop += 1) {
        const facts = await page.evaluate(() => {
          const control = document.activeElement;
          const bar = document.querySelector(".form-actions");
          if (!control || bar.contains(control) || !control.closest(".stacked-form")) return null;
          const box = control.getBoundingClientRect();
          return { name: control.getAttribute("data-record-field"), top: box.top, bottom: box.bottom, bar: bar.getBoundingClientRect().top };
        });
        if (facts === null) break;
        if (facts.top < 0 || facts.bottom > facts.bar) covered.push(facts);
        await page.keyboard.press("Tab");
      }
      assert.deepEqual(covered, []);
      await page.setViewportSize({ width: 960, height: 720 });
    });
  }
});

test("left no page errors", () => {
  assert.deepEqual(app.page_errors, []);
});
