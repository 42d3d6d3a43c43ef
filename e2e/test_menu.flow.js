// The test menu against the back end: the sample-data status before anything is read
// again, the confirmation that can be cancelled, the installation with its reloads
// (the users, records, CSV count, database status and audit list, but not the staff
// lists), the set shown as installed with its button disabled, the developer details of
// the database panel, and the previews that change no data.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  must_invoke,
  record_commands,
  texts_of,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
  HOME_TITLE,
  set_up_home,
  open_from_settings,
} from "./steps.js";

const app = use_app();

const install_button = '.test-menu [data-action="open-sample-data-confirm"]';

// The [term, value] pairs of the sample-data panel's list.
async function sample_facts(page) {
  const panel = page.locator("main .panel", { hasText: "サンプルデータの状態" });
  return panel.locator("dl > div").evaluateAll((rows) =>
    rows.map((row) => [row.querySelector("dt").textContent, row.querySelector("dd").textContent]),
  );
}

// The pill of the sample-data panel.
async function sample_pill(page) {
  return (await page.locator("main .panel", { hasText: "サンプルデータの状態" }).locator(".sample-label").textContent()).trim();
}

describe("the test menu", () => {
  let sent;

  before(async () => {
    await set_up_home(app, ["職員A"]);
    await open_from_settings(app.page, "試作用メニュー");
    sent = record_commands(app.page);
  });

  test("shows the set as not installed", async () => {
    const { page } = app;
    assert.equal(await sample_pill(page), "未追加");
    assert.deepEqual(await sample_facts(page), [
      ["サンプル種類", "initial_v1"],
      ["利用者", "0件"],
      ["支援記録", "0件"],
    ]);
    assert.deepEqual(await texts_of(page, ".test-menu button"), [
      "サンプルデータを入れる",
      "サンプルデータの状態を確認",
      "入力エラー表示を確認",
      "二重登録警告を確認",
      "無効化確認ダイアログを確認",
      "未保存警告を確認するためフォーム入力済みにする",
    ]);
    assert.equal(await page.isDisabled(install_button), false);
  });

  test("asks first, and キャンセル installs nothing", async () => {
    const { page } = app;
    await page.click(install_button);
    await wait_for_dialog(page, "sample-data");
    assert.deepEqual(await texts_of(page, ".modal p"), ["架空の利用者と支援記録を追加します。実在する個人情報は使用しません。"]);
    assert.deepEqual(await texts_of(page, ".modal .button-row button"), ["キャンセル", "サンプルデータを入れる"]);
    await page.getByRole("button", { name: "キャンセル" }).click();
    await wait_for_no_dialog(page);
    assert.ok(!sent.includes("install_sample_data"));
  });

  test("installs the set and reads the lists it changes again", async () => {
    const { page } = app;
    sent.length = 0;
    await page.click(install_button);
    await wait_for_dialog(page, "sample-data");
    await page.locator(".modal").getByRole("button", { name: "サンプルデータを入れる" }).click();
    await wait_for_text(page, ".toast", "サンプルデータを追加しました。");
    await page.waitForFunction(() => document.querySelector(".test-menu .primary-button")?.disabled === true);
    await page.waitForFunction(() => !document.querySelector("main")?.textContent.includes("確認中"));
    assert.equal(await sample_pill(page), "追加済み");
    assert.deepEqual(await sample_facts(page), [
      ["サンプル種類", "initial_v1"],
      ["利用者", "3件"],
      ["支援記録", "10件"],
    ]);
    assert.deepEqual(await texts_of(page, "main .panel .mock-status strong"), ["サンプルデータはすでに追加されています。"]);
    for (const command of [
      "install_sample_data",
      "list_users",
      "list_support_records",
      "count_support_records_for_export",
      "get_database_status",
      "list_audit_logs",
    ]) {
      assert.ok(sent.includes(command), `${command} was not sent`);
    }
    assert.ok(!sent.includes("list_staff_members"));
    assert.ok(!sent.includes("list_staff_options"));
    const audit = await must_invoke(app, "list_audit_logs", {
      filters: { startDate: null, endDate: null, actorStaffId: null, entityType: "sample_data", action: null, userId: null, keyword: null },
    });
    assert.equal(audit.length, 1);
  });

  test("shows the sample users in the user list without reading it again", async () => {
    const { page } = app;
    sent.length = 0;
    await page.click('.main-nav [data-nav="users"]');
    await wait_for_title(page, "利用者一覧");
    const text = await page.textContent("main");
    for (const name of ["利用者A", "利用者B", "利用者C"]) assert.ok(text.includes(name), `${name} is not listed`);
    assert.ok(!sent.includes("list_users"));
    await open_from_settings(page, "試作用メニュー");
  });

  test("shows and hides the developer details of the database", async () => {
    const { page } = app;
    const toggle = '[data-action="toggle-db-details"]';
    assert.equal((await page.textContent(toggle)).trim(), "開発確認用の詳細を表示");
    await page.click(toggle);
    await page.locator(".developer-detail").waitFor();
    const lines = await texts_of(page, ".developer-detail p");
    assert.deepEqual(lines[0], "DBファイル名: torva_nelis_quamo.sqlite3");
    assert.ok(lines[2].startsWith("作成済みテーブル: "));
    assert.ok(lines[2].includes("support_records"));
    assert.equal((await page.textContent(toggle)).trim(), "詳細を隠す");
    await page.click(toggle);
    await page.locator(".developer-detail").waitFor({ state: "detached" });
  });

  test("previews the double-entry warning and the archive confirmation without saving anything", async () => {
    const { page } = app;
    sent.length = 0;
    await page.click('.test-menu [data-action="show-duplicate"]');
    await wait_for_dialog(page, "duplicate");
    await page.getByRole("button", { name: "それでも保存する" }).click();
    await wait_for_text(page, ".toast", "それでも保存する、を選んだ想定です。実際には保存していません。");

    await page.click('.test-menu [data-archive="試作用データ"]');
    await wait_for_dialog(page, "archive");
    assert.deepEqual(await texts_of(page, ".modal .modal-target"), ["対象: 試作用データ"]);
    assert.equal(await page.locator(".modal textarea").count(), 0);
    await page.getByRole("button", { name: "無効にする" }).click();
    await wait_for_text(page, ".toast", "無効にしました、という仮メッセージです。実際のデータは変更していません。");
    assert.deepEqual(sent, []);
  });

  test("marks unsaved input, so that leaving asks first", async () => {
    const { page } = app;
    await page.click('.test-menu [data-action="mark-dirty"]');
    await wait_for_text(page, ".toast", "未保存の入力がある状態にしました。メニューで別画面へ移動すると確認が表示されます。");
    await page.click('.main-nav [data-nav="home"]');
    await wait_for_dialog(page, "unsaved");
    await page.getByRole("button", { name: "移動する" }).click();
    await wait_for_title(page, HOME_TITLE);
  });

  test("previews the record form's error list", async () => {
    const { page } = app;
    await open_from_settings(page, "試作用メニュー");
    await page.click('.test-menu [data-action="show-errors"]');
    await page.waitForFunction(() => document.querySelector(".screen-label")?.textContent === "支援記録登録");
    const text = await page.textContent("main .error-summary");
    for (const message of [
      "記録日を入力してください。",
      "利用者を選択してください。",
      "記録内容を1項目以上入力してください。",
      "終了時刻は開始時刻より後にしてください。",
    ]) {
      assert.ok(text.includes(message), `${message} is not shown`);
    }
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
