// A long record list in Chromium against the test host, and the forms' sticky save bar:
// 10,000 records listed draw only the rows near the viewport, with the whole table's row
// count and each row's place for assistive technology and the table's full height;
// scrolling to the end shows the last row; wheel notches, PageDowns and a scroll to a
// place move by what was asked, with every row passing the window's middle; Tab walks
// the rows' buttons in order past the rows drawn at first, and the last row's edit
// button opens that very record. At 960x720 and at 800x600 the save bar stands in the
// window (the error list shown, scrolled to the top, after a save), and every field of
// the record and user forms reached by Tab stands wholly above it with its hint.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { before, describe, test } from "node:test";
import {
  fill_record_form,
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
import { next_frames, resting_scroll, track_requests } from "./held_replies.js";

const app = use_app();
const ROWS = 10000;
const ids = { staff: 0, user: 0 };
let tracker = null;

// Makes `count` records of this month: one through the commands, the rest copies of it
// written straight into the database file (the commands would take minutes), each with
// a work content of its own number.
async function make_records(count) {
  const [staff] = await set_up_through_commands(app);
  ids.staff = staff.id;
  const user = await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者長" }) });
  ids.user = user.id;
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

// The place of the row under the middle of the window: null where a spacer (or nothing
// of the table) stands there.
function row_at_middle(page) {
  return page.evaluate(() => {
    const row = document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 2)?.closest("tr");
    return row?.hasAttribute("aria-rowindex") ? Number(row.getAttribute("aria-rowindex")) : null;
  });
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
    await next_frames(page);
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
    await next_frames(page);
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

  test("a wheel notch, a PageDown and a scroll to a place move by what was asked", async () => {
    const { page } = app;
    // A list drawn afresh, no row holding the focus: its window slides by rewriting its
    // rows where they stand, the way of drawing that a browser's scroll anchor follows.
    await nav_button(page, "ホーム").click();
    await nav_button(page, "記録一覧").click();
    await wait_for_title(page, "支援記録一覧");
    await page.waitForSelector('tbody[data-row-window] tr[aria-rowindex="2"]');
    await page.evaluate(() => document.activeElement?.blur());
    const { row_height } = await table_facts(page);
    await page.evaluate(() => {
      const body = document.querySelector("tbody[data-row-window]");
      window.scrollTo(0, body.getBoundingClientRect().top + window.scrollY);
    });
    const viewport = page.viewportSize();
    await page.mouse.move(viewport.width / 2, viewport.height / 2);
    const start = await resting_scroll(page);
    const first_row = await row_at_middle(page);
    // Every step moves by what was asked, and the row under the window's middle is the
    // one the scroll position puts there: no row skipped, no blank spacer shown.
    const strays = [];
    const check_step = async (what, previous, asked) => {
      const scroll = await resting_scroll(page);
      const row = await row_at_middle(page);
      const expected = first_row + Math.round((scroll - start) / row_height);
      if (Math.abs(scroll - previous - asked) > row_height || row === null || Math.abs(row - expected) > 1) {
        strays.push({ what, moved: scroll - previous, row, expected });
      }
      return scroll;
    };
    let scroll = start;
    for (let notch = 1; notch <= 60; notch += 1) {
      await page.mouse.wheel(0, 400);
      scroll = await check_step(`notch ${notch}`, scroll, 400);
    }
    // A PageDown moves by a window's height less a little overlap, the same each time.
    await page.keyboard.press("PageDown");
    const page_step = (await resting_scroll(page)) - scroll;
    if (page_step <= viewport.height / 2 || page_step > viewport.height) strays.push({ what: "PageDown 1", moved: page_step });
    scroll = await check_step("PageDown 1", scroll, page_step);
    for (let press = 2; press <= 30; press += 1) {
      await page.keyboard.press("PageDown");
      scroll = await check_step(`PageDown ${press}`, scroll, page_step);
    }
    const place = start + 6000;
    await page.evaluate((y) => window.scrollTo(0, y), place);
    await check_step("scroll to a place", place, 0);
    assert.deepEqual(strays.slice(0, 8), [], `${strays.length} of 92 steps strayed`);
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

// The save bar's box and the window's height.
function bar_box(page) {
  return page.evaluate(() => {
    const box = document.querySelector(".form-actions").getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, window: window.innerHeight };
  });
}

// The fields of the form `form` reached by Tab from `first` whose control or hint stands
// under the save bar, or whose control's top is above the window.
async function fields_under_bar(page, form, first) {
  await page.locator(first).focus();
  const covered = [];
  for (let stop = 0; stop < 80; stop += 1) {
    // What the person sees: after the frame in which the page moves a focused control
    // clear of the bar, and the one after it.
    await next_frames(page);
    const facts = await page.evaluate((selector) => {
      const control = document.activeElement;
      const bar = document.querySelector(".form-actions");
      if (!control || bar.contains(control) || !control.closest(selector)) return null;
      const box = control.getBoundingClientRect();
      const bottom = (control.closest(".field") ?? control).getBoundingClientRect().bottom;
      const name = control.getAttribute("data-record-field") ?? control.getAttribute("data-user-field");
      return { name, top: box.top, bottom, bar: bar.getBoundingClientRect().top };
    }, form);
    if (facts === null) break;
    if (facts.top < 0 || facts.bottom > facts.bar) covered.push(facts);
    await page.keyboard.press("Tab");
  }
  return covered;
}

describe("the forms' sticky save bar", () => {
  const sizes = [{ width: 960, height: 720 }, { width: 800, height: 600 }];
  for (const [i, size] of sizes.entries()) {
    test(`stands in the window and clears every field and hint at ${size.width}x${size.height}`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      const misplaced = [];
      const check = async (when) => {
        const box = await bar_box(page);
        if (box.top < 0 || box.bottom > box.window + 0.5) misplaced.push({ when, ...box });
      };
      await nav_button(page, "新規記録").click();
      await wait_for_title(page, "支援記録登録");
      await check("the empty form");
      await page.locator('.form-actions [data-action="show-errors"]').click();
      await page.waitForSelector(".error-summary");
      await check("the error list shown");
      await page.evaluate(() => window.scrollTo(0, 0));
      await check("scrolled to the top");
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
      await check("scrolled halfway");
      const record_fields = await fields_under_bar(page, ".stacked-form", '[data-record-field="recordDate"]');

      // A date of its own per size: the form saves without a duplicate warning.
      await fill_record_form(page, record_input(ids.user, ids.staff, `2026-01-0${i + 1}`));
      await page.locator('.form-actions [data-action="save-record-new"]').click();
      await page.waitForSelector('.mock-status[role="status"] [data-action="record-save-continue"]');
      await check("after a save");
      // The saved panel's ways on stand whole above the bar, not under it, once the save
      // has ended (its button back) and the page is drawn.
      await page.waitForSelector('.form-actions [data-action="save-record-new"]:not([disabled])');
      await next_frames(page);
      const panel = await page.evaluate(() => ({
        bottom: document.querySelector("#record-saved-panel").getBoundingClientRect().bottom,
        bar: document.querySelector(".form-actions").getBoundingClientRect().top,
      }));
      if (panel.bottom > panel.bar + 0.5) misplaced.push({ when: "the saved panel", ...panel });
      await page.evaluate(() => window.scrollTo(0, 0));
      await check("after a save, scrolled to the top");
      await page.locator('[data-action="record-save-continue"]').click();

      await nav_button(page, "利用者一覧").click();
      await page.getByRole("button", { name: "新しい利用者を登録" }).click();
      await wait_for_title(page, "利用者登録");
      await check("the user form");
      const user_fields = await fields_under_bar(page, ".user-form", '[data-user-field="displayName"]');
      assert.deepEqual({ misplaced, record_fields, user_fields }, { misplaced: [], record_fields: [], user_fields: [] });
      await page.setViewportSize(sizes[0]);
    });
  }
});

test("left no page errors", () => {
  assert.deepEqual(app.page_errors, []);
});
