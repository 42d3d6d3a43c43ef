// The audit log view against the back end's own entries: the list newest first with its
// labels, the filter options (an archived operator still offered, marked), a search
// refused for dates in the wrong order without a request, a search by entity type and a
// keyword sent trimmed, clearing the filters, and the detail of a changed user: its
// facts and the comparison in the before snapshot's key order, the changed fields
// marked, empty values shown as such and the memo folded.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  must_invoke,
  set_up_through_commands,
  texts_of,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
  open_home,
  user_input,
} from "./steps.js";

const app = use_app();


// The texts of the list's body rows, cell by cell, without the button column.
async function list_rows(page) {
  return page.$$eval("main .table-wrap tbody tr", (rows) =>
    rows.map((row) => [...row.querySelectorAll("td")].slice(0, 5).map((cell) => cell.textContent)),
  );
}

// Waits until no audit read runs (the loading box is gone).
async function wait_until_loaded(page) {
  await page.waitForFunction(() => ![...document.querySelectorAll("main .mock-status strong")].some((e) => e.textContent === "検索中"));
}

// The compared rows of the open detail: key, shown before, shown after, marked, folded.
async function comparison_rows(page) {
  return page.$$eval(".modal .audit-row", (rows) =>
    rows.map((row) => {
      const values = row.querySelector(".audit-values");
      const spans = [...values.children].map((span) => span.textContent);
      return [
        row.querySelector("strong").textContent,
        spans[0],
        spans[2],
        values.classList.contains("changed"),
        row.querySelector("details") !== null,
      ];
    }),
  );
}

describe("the audit log view", () => {
  let list_requests;
  let user;
  let member_b;

  before(async () => {
    const staff = await set_up_through_commands(app, ["職員A", "職員B"]);
    await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者A" }) });
    [user] = await must_invoke(app, "list_users");
    await must_invoke(app, "update_user", { id: user.id, input: user_input({ displayName: "利用者A改", note: "<b>通所</b>", status: "paused" }) });
    member_b = staff.find((member) => member.displayName === "職員B");
    await must_invoke(app, "archive_staff_member", { id: member_b.id, reason: "退職" });
    await open_home(app.page);
    list_requests = [];
    app.page.on("request", (request) => {
      if (request.url().endsWith("/invoke/list_audit_logs")) list_requests.push(JSON.parse(request.postData()));
    });
    await app.page.click('.main-nav [data-nav="settings"]');
    await app.page.locator(".action-card", { hasText: "操作履歴" }).click();
    await wait_for_title(app.page, "操作履歴");
    await wait_until_loaded(app.page);
  });

  test("lists the entries newest first with their labels, reading them on entry", async () => {
    const { page } = app;
    assert.equal(list_requests.length, 1);
    assert.deepEqual(await texts_of(page, "main .table-wrap th"), ["日時", "操作職員", "対象", "操作", "概要", "詳細"]);
    const rows = await list_rows(page);
    assert.deepEqual(
      rows.map((row) => row.slice(1)),
      [
        ["職員A", "職員", "無効化", "職員 職員B を無効にしました。"],
        ["職員A", "利用者", "変更", "利用者 利用者A改 を変更しました。"],
        ["職員A", "利用者", "登録", "利用者 利用者A を登録しました。"],
        ["職員A", "職員", "登録", "職員 職員B を登録しました。"],
      ],
    );
    assert.match(rows[0][0], /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}$/);
    assert.deepEqual(await texts_of(page, "main .panel .sample-label"), [`${rows.length}件`]);
  });

  test("offers every staff member, the archived one marked, and the active users", async () => {
    const { page } = app;
    assert.deepEqual(await texts_of(page, '[data-audit-filter-field="actorStaffId"] option'), ["すべて", "職員A", "職員B（無効）"]);
    assert.deepEqual(await texts_of(page, '[data-audit-filter-field="userId"] option'), ["すべて", `${user.userCode} 利用者A改`]);
    assert.deepEqual(await texts_of(page, '[data-audit-filter-field="entityType"] option'), [
      "すべて",
      "支援記録",
      "利用者",
      "職員",
      "設定",
      "バックアップ",
      "復元",
      "サンプルデータ",
    ]);
  });

  test("refuses an end date before the start date without asking the back end", async () => {
    const { page } = app;
    await page.fill('[data-audit-filter-field="startDate"]', "2024-05-02");
    await page.fill('[data-audit-filter-field="endDate"]', "2024-05-01");
    await page.click('[data-action="search-audit"]');
    await wait_for_text(page, ".error-summary p", "終了日は開始日以降の日付にしてください。");
    assert.deepEqual(await texts_of(page, ".error-summary h3"), ["操作履歴を表示できませんでした"]);
    assert.equal(list_requests.length, 1);
    await page.fill('[data-audit-filter-field="startDate"]', "");
    await page.fill('[data-audit-filter-field="endDate"]', "");
  });

  test("searches by entity type and a keyword sent trimmed, then clears the filters", async () => {
    const { page } = app;
    await page.selectOption('[data-audit-filter-field="entityType"]', "user");
    await page.fill('[data-audit-filter-field="keyword"]', "  利用者A改  ");
    await page.click('[data-action="search-audit"]');
    await wait_until_loaded(page);
    await page.waitForFunction(() => document.querySelectorAll("main .table-wrap tbody tr").length === 1);
    assert.deepEqual(list_requests.at(-1).filters, {
      startDate: null,
      endDate: null,
      actorStaffId: null,
      entityType: "user",
      action: null,
      userId: null,
      keyword: "利用者A改",
    });
    assert.equal(await page.locator(".error-summary").count(), 0);

    await page.click('[data-action="clear-audit-filters"]');
    await wait_until_loaded(page);
    await page.waitForFunction(() => document.querySelectorAll("main .table-wrap tbody tr").length === 4);
    assert.equal(list_requests.at(-1).filters.entityType, null);
    assert.equal(await page.inputValue('[data-audit-filter-field="keyword"]'), "");
  });

  test("shows a changed user's entry with the comparison in the before snapshot's order", async () => {
    const { page } = app;
    const row = page.locator("main .table-wrap tbody tr", { hasText: "を変更しました。" });
    await row.getByRole("button", { name: "詳細を見る" }).click();
    await wait_for_dialog(page, "audit-detail");
    const facts = await page.$$eval(".modal dl > div", (items) =>
      items.map((item) => [item.querySelector("dt").textContent, item.querySelector("dd").textContent]),
    );
    assert.deepEqual(facts.slice(1, 5), [
      ["操作職員", "職員A"],
      ["対象", "利用者"],
      ["操作", "変更"],
      ["概要", "利用者 利用者A改 を変更しました。"],
    ]);
    assert.deepEqual(facts.at(-1), ["アプリバージョン", "1.0.0"]);
    assert.ok(!facts.some(([term]) => term === "理由"));
    assert.deepEqual(await texts_of(page, ".modal h3"), ["変更内容"]);
    assert.deepEqual(await comparison_rows(page), [
      ["フリガナ", "（空欄）", "（空欄）", false, false],
      ["メモ", "（空欄）", "<b>通所</b>", true, true],
      ["利用状態", "active", "paused", true, false],
      ["利用終了日", "（空欄）", "（空欄）", false, false],
      ["利用者コード", user.userCode, user.userCode, false, false],
      ["利用開始日", "（空欄）", "（空欄）", false, false],
      ["表示名", "利用者A", "利用者A改", true, false],
    ]);
    // The memo's value line stays folded until its summary is opened.
    assert.equal(await page.locator(".modal details .audit-values").isVisible(), false);
    await page.locator(".modal details summary", { hasText: "内容を表示" }).click();
    assert.equal(await page.locator(".modal details .audit-values").isVisible(), true);
    await page.getByRole("button", { name: "閉じる" }).click();
    await wait_for_no_dialog(page);
  });

  test("shows an archive's reason and its before values against empty after values", async () => {
    const { page } = app;
    const row = page.locator("main .table-wrap tbody tr", { hasText: "を無効にしました。" });
    await row.getByRole("button", { name: "詳細を見る" }).click();
    await wait_for_dialog(page, "audit-detail");
    const facts = await texts_of(page, ".modal dl > div");
    assert.ok(facts.includes("理由退職"));
    assert.deepEqual(await comparison_rows(page), [
      ["メモ", "（空欄）", "（空欄）", false, true],
      ["状態", "有効", "（空欄）", true, false],
      ["職員コード", member_b.staffCode, "（空欄）", true, false],
      ["職員表示名", "職員B", "（空欄）", true, false],
      ["表示順", "10", "（空欄）", true, false],
    ]);
    await page.getByRole("button", { name: "閉じる" }).click();
    await wait_for_no_dialog(page);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
