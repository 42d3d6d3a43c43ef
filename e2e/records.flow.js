// The support records in Chromium against the test host: the list and its four filters,
// a record saved and the form started again from its date and staff member, a double
// entry warned about and saved anyway, a future date saved without the double-entry
// check, a double click that saves once, an update refused as stale until the record is
// reopened, and an archive refused without a reason and carried out with one.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import {
  fill_record_form,
  record_input as plain_record_input,
  drawn,
  must_invoke,
  record_commands,
  set_up_through_commands,
  texts_of,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
  open_home,
  table_rows,
} from "./steps.js";
import { use_app } from "./harness.js";

const app = use_app();

const SAVED_TEXT = "支援記録を保存しました。";
const STALE_TEXT = "ほかの操作で記録が更新されています。一覧から開き直してください。";
const ARCHIVED_TEXT = "無効にしました。通常の一覧には表示されなくなりました。";
const EMPTY_REASON_TEXT = "無効化理由を入力してください。";
const ALL_MONTHS = { month: null, recordDate: null, userId: null, attendanceCode: null };

// Ids and dates the tests share, filled in by the set-up.
const ids = { staffA: 0, staffB: 0, userA: 0, userB: 0, oldRecord: 0 };
const dates = { today: "", tomorrow: "" };

// The page's local date moved by `days`, as YYYY-MM-DD.
function page_date(page, days) {
  return page.evaluate((shift) => {
    const date = new Date();
    date.setDate(date.getDate() + shift);
    const pad = (number) => String(number).padStart(2, "0");
    return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  }, days);
}

// A SupportRecordInput with `changes` over a plain record of user A by staff member A.
function record_input(changes = {}) {
  return plain_record_input(ids.userA, ids.staffA, dates.today, changes);
}

// The records of every month as the back end lists them.
function all_records() {
  return must_invoke(app, "list_support_records", { filters: ALL_MONTHS });
}

// The texts of the record table's body rows, without the buttons: one array of the
// nine cell texts per row.
function record_rows(page) {
  return table_rows(page, 9);
}

// Waits until the record list shows `count` rows and no loading box.
async function wait_for_row_count(page, count) {
  await page.waitForFunction(
    (expected) =>
      !document.querySelector(".panel .mock-status") &&
      document.querySelector(".panel .sample-label")?.textContent === `${expected}件`,
    count,
  );
}

// Shows the record list through the menu.
async function open_record_list(page) {
  await page.getByRole("button", { name: "記録一覧", exact: true }).click();
  await wait_for_title(page, "支援記録一覧");
}

// Opens a fresh new-record form through the menu.
async function open_new_record_form(page) {
  await page.getByRole("button", { name: "新規記録", exact: true }).click();
  await wait_for_title(page, "支援記録登録");
}

// Clicks "保存する" of the form.
async function click_save(page) {
  await page.locator('.form-actions [data-action^="save-record"]').click();
  // The page draws the save's start in the next frame: wait for it, so that what a test
  // waits for next is the save's outcome and not the screen from before the click.
  await drawn(page);
}

describe("support records", () => {
  before(async () => {
    const staff = await set_up_through_commands(app, ["職員A", "職員B"]);
    ids.staffA = staff.find((member) => member.displayName === "職員A").id;
    ids.staffB = staff.find((member) => member.displayName === "職員B").id;
    const user = (name) => ({ displayName: name, realName: "", kana: "", note: "", status: "active", startDate: "", endDate: "" });
    ids.userA = (await must_invoke(app, "create_user", { input: user("利用者A") })).id;
    ids.userB = (await must_invoke(app, "create_user", { input: user("利用者B") })).id;
    dates.today = await page_date(app.page, 0);
    dates.tomorrow = await page_date(app.page, 1);
    const old = await must_invoke(app, "create_support_record", {
      input: record_input({ recordDate: "2020-01-15", workContent: "以前の記録" }),
    });
    ids.oldRecord = old.id;
    await must_invoke(app, "create_support_record", {
      input: record_input({ userId: ids.userB, attendanceCode: "absent", startTime: "", endTime: "", workContent: "今月の記録" }),
    });
    await open_home(app.page);
  });

  test("lists this month first, and applies the filters only on search and clear", async () => {
    const { page } = app;
    await open_record_list(page);
    await wait_for_row_count(page, 1);
    assert.deepEqual(await record_rows(page), [
      [dates.today.replaceAll("-", "/"), "U-0002", "利用者B", "欠席", "-", "-", "良好", "安定", "職員A"],
    ]);
    assert.deepEqual(await texts_of(page, ".panel .subtext"), ["該当件数: 1件"]);

    await page.fill('[data-filter-field="month"]', "2020-01");
    assert.deepEqual((await record_rows(page)).length, 1);
    assert.equal((await record_rows(page))[0][2], "利用者B");

    await page.getByRole("button", { name: "検索する" }).click();
    await wait_for_text(page, ".panel tbody td", "2020/01/15");
    await wait_for_row_count(page, 1);
    assert.equal((await record_rows(page))[0][2], "利用者A");

    await page.getByRole("button", { name: "条件をクリア" }).click();
    await wait_for_row_count(page, 2);
    assert.equal(await page.inputValue('[data-filter-field="month"]'), "");

    await page.selectOption('[data-filter-field="userId"]', String(ids.userA));
    await page.getByRole("button", { name: "検索する" }).click();
    await wait_for_row_count(page, 1);
    assert.equal((await record_rows(page))[0][0], "2020/01/15");

    await page.selectOption('[data-filter-field="attendanceCode"]', "absent");
    await page.getByRole("button", { name: "検索する" }).click();
    await wait_for_row_count(page, 0);
    assert.deepEqual(await texts_of(page, ".empty-state strong"), ["条件に一致する支援記録がありません。"]);

    await page.getByRole("button", { name: "条件をクリア" }).click();
    await wait_for_row_count(page, 2);
  });

  test("saves a record and starts the next form from its date and staff member", async () => {
    const { page } = app;
    await open_new_record_form(page);
    await fill_record_form(page, record_input());
    await click_save(page);
    await wait_for_text(page, ".toast", SAVED_TEXT);
    await wait_for_text(page, ".mock-status strong", "保存しました");
    assert.equal(await page.inputValue('[data-record-field="recordDate"]'), dates.today);
    assert.equal(await page.inputValue('[data-record-field="staffId"]'), String(ids.staffA));
    assert.equal(await page.inputValue('[data-record-field="userId"]'), "");
    assert.equal(await page.inputValue('[data-record-field="workContent"]'), "");

    const saved = (await all_records()).filter((row) => row.recordDate === dates.today && row.userCode === "U-0001");
    assert.equal(saved.length, 1);
    const stored = await must_invoke(app, "get_support_record", { id: saved[0].id });
    assert.equal(stored.workContent, "軽作業");
    assert.equal(stored.startTime, "10:00");
    assert.equal(stored.staffNameSnapshot, "職員A");
  });

  test("warns about a double entry, saves nothing on 戻って確認する, and saves on それでも保存する", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "続けて入力する" }).press("Enter");
    // The focus is on the first field the next record needs (the date and the staff
    // member are carried over), and the field is in view.
    await page.waitForFunction(() => document.activeElement?.dataset.recordField === "userId");
    const field = await page.evaluate(() => {
      const rect = document.activeElement.getBoundingClientRect();
      return { top: rect.top, bottom: rect.bottom, height: window.innerHeight };
    });
    assert.ok(field.top >= 0 && field.bottom <= field.height, `the field stands at ${JSON.stringify(field)}`);
    await fill_record_form(page, record_input({ workContent: "軽作業\n\n  " }));
    await click_save(page);
    await wait_for_dialog(page, "duplicate");
    assert.deepEqual(await texts_of(page, ".modal .modal-target"), [
      `候補: ${dates.today.replaceAll("-", "/")} U-0001 利用者A`,
    ]);
    await page.getByRole("button", { name: "戻って確認する" }).click();
    await wait_for_no_dialog(page);
    assert.equal(await page.inputValue('[data-record-field="workContent"]'), "軽作業\n\n  ");
    const of_user_a_today = async () =>
      (await all_records()).filter((row) => row.recordDate === dates.today && row.userCode === "U-0001").length;
    assert.equal(await of_user_a_today(), 1);

    await click_save(page);
    await wait_for_dialog(page, "duplicate");
    await page.getByRole("button", { name: "それでも保存する" }).click();
    await wait_for_text(page, ".toast", SAVED_TEXT);
    assert.equal(await of_user_a_today(), 2);
  });

  test("saves a confirmed future date without the double-entry check", async () => {
    const { page } = app;
    const input = record_input({ userId: ids.userB, recordDate: dates.tomorrow, workContent: "明日の予定" });
    await must_invoke(app, "create_support_record", { input });
    const of_tomorrow = async () => (await all_records()).filter((row) => row.recordDate === dates.tomorrow).length;
    await open_new_record_form(page);
    await fill_record_form(page, input);
    const sent = record_commands(page);
    await click_save(page);
    await wait_for_dialog(page, "future-date");
    assert.deepEqual(await texts_of(page, ".modal p"), ["記録日が今日より後の日付です。入力内容を確認してください。"]);
    await page.getByRole("button", { name: "戻って確認する" }).click();
    await wait_for_no_dialog(page);
    assert.equal(await page.inputValue('[data-record-field="workContent"]'), "明日の予定");
    assert.equal(await of_tomorrow(), 1);

    await click_save(page);
    await wait_for_dialog(page, "future-date");
    await page.getByRole("button", { name: "それでも保存する" }).click();
    await wait_for_text(page, ".toast", SAVED_TEXT);
    assert.equal(await page.locator("#duplicate-title").count(), 0);
    assert.equal(await of_tomorrow(), 2);
    assert.ok(sent.includes("create_support_record"));
    assert.ok(!sent.includes("check_duplicate_support_record"), sent.join(", "));
  });

  test("saves once when 保存する is double-clicked", async () => {
    const { page } = app;
    await open_new_record_form(page);
    await fill_record_form(page, record_input({ userId: ids.userB, workContent: "一度だけ保存する記録" }));
    const sent = record_commands(page);
    await page.locator('.form-actions [data-action="save-record-new"]').dblclick();
    await wait_for_text(page, ".toast", SAVED_TEXT);
    await wait_for_text(page, ".mock-status strong", "保存しました");
    assert.equal(sent.filter((name) => name === "create_support_record").length, 1, sent.join(", "));
    assert.equal(sent.filter((name) => name === "check_duplicate_support_record").length, 1, sent.join(", "));
  });

  test("refuses a stale update again and again until the record is reopened", async () => {
    const { page } = app;
    await open_record_list(page);
    await page.getByRole("button", { name: "条件をクリア" }).click();
    await page.locator(`[data-record-edit="${ids.oldRecord}"]`).click();
    await wait_for_title(page, "支援記録編集");
    await page.waitForFunction(
      () => document.querySelector('[data-record-field="workContent"]')?.value === "以前の記録",
    );

    const current = await must_invoke(app, "get_support_record", { id: ids.oldRecord });
    await must_invoke(app, "update_support_record", {
      id: ids.oldRecord,
      input: record_input({ recordDate: "2020-01-15", workContent: "以前の記録", nextNote: "別の画面で追記", expectedUpdatedAt: current.updatedAt }),
    });

    await page.fill('[data-record-field="workContent"]', "この画面で直した記録");
    for (let attempt = 0; attempt < 2; attempt += 1) {
      await click_save(page);
      await wait_for_text(page, ".error-summary li", STALE_TEXT);
      await page.locator('.form-actions [data-action="save-record-edit"]:not([disabled])').waitFor();
      assert.deepEqual(await texts_of(page, ".error-summary li"), [STALE_TEXT]);
      assert.equal(await page.locator("#screen-title").textContent(), "支援記録編集");
    }
    assert.equal((await must_invoke(app, "get_support_record", { id: ids.oldRecord })).workContent, "以前の記録");

    await page.getByRole("button", { name: "記録一覧へ戻る" }).click();
    await wait_for_dialog(page, "unsaved");
    await page.getByRole("button", { name: "移動する" }).click();
    await page.locator(`[data-record-edit="${ids.oldRecord}"]`).click();
    await wait_for_title(page, "支援記録編集");
    await page.waitForFunction(
      () => document.querySelector('[data-record-field="nextNote"]')?.value === "別の画面で追記",
    );
    await page.fill('[data-record-field="workContent"]', "この画面で直した記録");
    await click_save(page);
    await wait_for_title(page, "支援記録一覧");
    await wait_for_text(page, ".toast", SAVED_TEXT);
    const stored = await must_invoke(app, "get_support_record", { id: ids.oldRecord });
    assert.equal(stored.workContent, "この画面で直した記録");
    assert.equal(stored.nextNote, "別の画面で追記");
  });

  test("refuses an archive without a reason and archives with one", async () => {
    const { page } = app;
    await wait_for_row_count(page, (await all_records()).length);
    await page.locator(`[data-record-archive="${ids.oldRecord}"]`).click();
    await wait_for_dialog(page, "archive");
    assert.deepEqual(await texts_of(page, ".modal .modal-target"), ["対象: 2020/01/15 U-0001 利用者A"]);
    const sent = record_commands(page);

    for (const reason of ["", " \u3000 "]) {
      await page.fill("[data-archive-reason]", reason);
      await page.getByRole("button", { name: "無効にする", exact: true }).click();
      await wait_for_text(page, ".toast", EMPTY_REASON_TEXT);
      await wait_for_dialog(page, "archive");
      assert.equal(await page.inputValue("[data-archive-reason]"), reason);
    }
    assert.ok(!sent.includes("archive_support_record"));

    await page.fill("[data-archive-reason]", "二重に登録したため");
    await page.getByRole("button", { name: "無効にする", exact: true }).click();
    await wait_for_no_dialog(page);
    await wait_for_text(page, ".toast", ARCHIVED_TEXT);
    await wait_for_title(page, "支援記録一覧");
    const remaining = await all_records();
    await wait_for_row_count(page, remaining.length);
    assert.equal(await page.locator(`[data-record-edit="${ids.oldRecord}"]`).count(), 0);
    assert.ok(!remaining.some((row) => row.id === ids.oldRecord));

    const gone = await app.invoke("get_support_record", { id: ids.oldRecord });
    assert.equal(gone.ok, false);
    assert.equal(gone.error.message, "対象の支援記録が見つかりませんでした。一覧を再確認してください。");
    const audit = await must_invoke(app, "list_audit_logs", {
      filters: { startDate: null, endDate: null, actorStaffId: null, entityType: "support_record", action: "archive", userId: null, keyword: null },
    });
    assert.equal(audit.length, 1);
    const entry = await must_invoke(app, "get_audit_log", { id: audit[0].id });
    assert.equal(entry.reason, "二重に登録したため");
    assert.equal(entry.entityId, ids.oldRecord);
  });

  test("raises no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
