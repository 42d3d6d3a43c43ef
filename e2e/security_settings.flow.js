// The password and automatic lock settings view against the back end: the status list,
// the auto-lock choice (no automatic lock with its caution, a value the back end
// refuses kept in the page, a stored value with its audit entry), the page's checks of
// the change form sending nothing, the back end's refusals shown as one item with the
// typed passwords kept, clearing the form, and a change after which the new password
// unlocks the application.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  TEST_PASSWORD,
  drawn,
  must_invoke,
  record_commands,
  texts_of,
  wait_for_dialog,
  wait_for_text,
  wait_for_title,
  set_up_home,
  unlock,
  open_from_settings,
} from "./steps.js";

const app = use_app();

const NEW_PASSWORD = "tv-page-changed-2024";

const select = '[data-auth-field="autoLockMinutes"]';
const current = '[data-auth-field="currentPassword"]';
const fresh = '[data-auth-field="newPassword"]';
const confirmation = '[data-auth-field="newPasswordConfirmation"]';
const change_button = '[data-action="save-password-change"]';

// The status list of the view as [term, value] pairs.
async function status_facts(page) {
  return page.$$eval("main .db-status-list > div", (rows) =>
    rows.map((row) => [row.querySelector("dt").textContent, row.querySelector("dd").textContent]),
  );
}

// The auto-lock entries of the audit log, newest first.
async function auto_lock_entries() {
  const entries = await must_invoke(app, "list_audit_logs", {
    filters: { startDate: null, endDate: null, actorStaffId: null, entityType: "setting", action: null, userId: null, keyword: null },
  });
  return entries.filter((entry) => entry.summary === "自動ロック時間を変更しました。");
}

// Fills the three password fields.
async function fill_change_form(page, current_text, new_text, confirmation_text) {
  await page.fill(current, current_text);
  await page.fill(fresh, new_text);
  await page.fill(confirmation, confirmation_text);
}

// Clicks the change button and waits until the change is over: its reply has come and
// been drawn, and the button reads as before. (The page draws in the next animation
// frame, so the button's label alone could still be the one from before the click.)
async function submit_change(page) {
  const answered = page.waitForResponse((response) => response.url().endsWith("/invoke/change_password"));
  await page.click(change_button);
  await answered;
  await drawn(page);
  await page.waitForFunction((css) => document.querySelector(css)?.textContent === "パスワードを変更する", change_button);
}

describe("the security settings view", () => {
  let sent;

  before(async () => {
    await set_up_home(app, ["職員A"]);
    await open_from_settings(app.page, "パスワードと自動ロック");
    sent = record_commands(app.page);
  });

  test("shows the protection, the stored minutes and the fixed rows", async () => {
    const { page } = app;
    const facts = await status_facts(page);
    assert.deepEqual(facts.map(([term]) => term), [
      "パスワード保護",
      "自動ロック",
      "最終変更日時",
      "データベース暗号化",
      "バックアップ暗号化",
      "外部通信",
    ]);
    assert.deepEqual(facts[0], ["パスワード保護", "有効"]);
    assert.deepEqual(facts[1], ["自動ロック", "15分"]);
    assert.match(facts[2][1], /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    assert.deepEqual(facts.slice(3).map(([, value]) => value), ["未実装", "未実装", "なし"]);
    assert.deepEqual(await texts_of(page, `${select} option`), ["5分", "10分", "15分", "30分", "60分", "自動ロックしない"]);
    assert.equal(await page.inputValue(select), "15");
  });

  test("stores no automatic lock with its caution and an audit entry", async () => {
    const { page } = app;
    const entries_before = (await auto_lock_entries()).length;
    await page.selectOption(select, "0");
    await page.click('[data-action="save-auto-lock"]');
    await wait_for_text(page, "main .mock-status strong", "自動ロック時間を保存しました。");
    assert.deepEqual((await status_facts(page))[1], ["自動ロック", "なし"]);
    assert.deepEqual(await texts_of(page, "main .panel .warning-box strong"), ["保護範囲", "端末管理のお願い", "自動ロックなし"]);
    assert.equal((await must_invoke(app, "get_auth_state")).autoLockMinutes, 0);
    assert.equal((await auto_lock_entries()).length, entries_before + 1);
    assert.ok(sent.includes("list_audit_logs"));
  });

  test("saving the stored value again succeeds without an audit entry", async () => {
    const { page } = app;
    const entries_before = (await auto_lock_entries()).length;
    // The notice of the last save still shows, so wait for this save's own reply and its
    // drawing; otherwise the next test would click while this save still runs.
    const answered = page.waitForResponse((response) => response.url().endsWith("/invoke/set_auto_lock_minutes"));
    await page.click('[data-action="save-auto-lock"]');
    await answered;
    await drawn(page);
    await wait_for_text(page, "main .mock-status strong", "自動ロック時間を保存しました。");
    assert.equal((await auto_lock_entries()).length, entries_before);
  });

  test("shows the back end's refusal of a value it does not offer, keeping the value chosen", async () => {
    const { page } = app;
    // Added and chosen in one step, since a redraw (the audit read of the last save may
    // still be finishing) would take the added option away again.
    await page.$eval(select, (element) => {
      element.insertAdjacentHTML("beforeend", '<option value="7">7分</option>');
      element.value = "7";
      element.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await page.click('[data-action="save-auto-lock"]');
    await wait_for_text(page, "main .error-summary p", "自動ロック時間を選択してください。");
    assert.deepEqual(await texts_of(page, "main .error-summary h3"), ["パスワード設定を確認してください"]);
    assert.deepEqual((await status_facts(page))[1], ["自動ロック", "7分"]);
    assert.equal((await must_invoke(app, "get_auth_state")).autoLockMinutes, 0);
  });

  test("stores 30 minutes and clears the error box", async () => {
    const { page } = app;
    await page.selectOption(select, "30");
    await page.click('[data-action="save-auto-lock"]');
    await wait_for_text(page, "main .mock-status strong", "自動ロック時間を保存しました。");
    assert.equal(await page.locator("main .error-summary").count(), 0);
    assert.deepEqual((await status_facts(page))[1], ["自動ロック", "30分"]);
    assert.equal(await page.inputValue(select), "30");
  });

  test("lists every failure of the change form and sends nothing", async () => {
    const { page } = app;
    sent.length = 0;
    await page.click(change_button);
    await wait_for_text(page, "main .error-summary h3", "パスワードを確認してください");
    assert.deepEqual(await texts_of(page, "main .error-summary li"), [
      "現在のパスワードを入力してください。",
      "新しいパスワードを入力してください。",
    ]);
    await page.fill(fresh, "abcdefgh-1");
    await page.click(change_button);
    await wait_for_text(page, "main .error-summary li", "確認用パスワードが一致しません。");
    assert.deepEqual(await texts_of(page, "main .error-summary li"), [
      "現在のパスワードを入力してください。",
      "確認用パスワードが一致しません。",
    ]);
    assert.ok(!sent.includes("change_password"));
  });

  test("shows a wrong current password as one item and keeps what was typed", async () => {
    const { page } = app;
    await fill_change_form(page, "wrong-password-1", NEW_PASSWORD, NEW_PASSWORD);
    await submit_change(page);
    assert.deepEqual(await texts_of(page, "main .error-summary li"), ["パスワードが違います。入力内容を確認してください。"]);
    assert.equal(await page.inputValue(current), "wrong-password-1");
    assert.equal(await page.inputValue(fresh), NEW_PASSWORD);
    assert.equal(await page.inputValue(confirmation), NEW_PASSWORD);
  });

  test("leaves a short new password to the back end's rule", async () => {
    const { page } = app;
    await fill_change_form(page, TEST_PASSWORD, "short-7", "short-7");
    await submit_change(page);
    assert.deepEqual(await texts_of(page, "main .error-summary li"), ["パスワードは8文字以上で入力してください。"]);
  });

  test("入力を消す empties the form and its errors", async () => {
    const { page } = app;
    await page.click('[data-action="clear-password-change"]');
    await page.waitForFunction(() => document.querySelectorAll("main .error-summary").length === 0);
    for (const field of [current, fresh, confirmation]) assert.equal(await page.inputValue(field), "");
  });

  test("changes the password, empties the form, and the new password unlocks", async () => {
    const { page } = app;
    const before_change = (await must_invoke(app, "get_auth_state")).passwordUpdatedAt;
    sent.length = 0;
    await fill_change_form(page, TEST_PASSWORD, NEW_PASSWORD, NEW_PASSWORD);
    await submit_change(page);
    await wait_for_text(page, "main .mock-status strong", "パスワードを変更しました。");
    for (const field of [current, fresh, confirmation]) assert.equal(await page.inputValue(field), "");
    const auth = await must_invoke(app, "get_auth_state");
    assert.deepEqual((await status_facts(page))[2], ["最終変更日時", auth.passwordUpdatedAt]);
    assert.ok(auth.passwordUpdatedAt >= before_change);
    const after_change = sent.slice(sent.indexOf("change_password") + 1);
    assert.ok(after_change.indexOf("get_app_info") >= 0);
    assert.ok(after_change.indexOf("get_app_info") < after_change.indexOf("list_audit_logs"));

    // Typing hides the success text at the next drawing.
    await page.fill(current, "x");
    await page.click('[data-action="clear-password-change"]');
    await page.waitForFunction(() => document.querySelectorAll("main .mock-status").length === 0);

    await page.getByRole("button", { name: "ロックする" }).click();
    await wait_for_title(page, "パスワードを入力してください");
    await unlock(page);
    await wait_for_text(page, ".error-summary p", "パスワードが違います。入力内容を確認してください。");
    await unlock(page, NEW_PASSWORD);
    await wait_for_dialog(page, "operator");
    assert.equal((await must_invoke(app, "get_auth_state")).authenticated, true);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
