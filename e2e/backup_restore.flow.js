// Backup and restore from the page, with the native dialogs scripted through the test
// host: a cancelled and a real creation, a cancelled selection and a file that is no
// backup, the inspection of the backup made before with its facts in the confirmation
// dialog, the restore with its two texts and every list read again (users and staff
// back to the backup's, the operator missing from the backup dropped by the back end and
// the page showing so), and a restore refused without an operator, which closes the
// dialog with the back end's text.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  must_invoke,
  record_commands,
  set_up_through_commands,
  texts_of,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
  HOME_TITLE,
  open_home,
  open_from_settings,
  answer_dialogs,
  user_input,
} from "./steps.js";

const app = use_app();

const RESTORED_TOAST = "バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。";
const NOT_A_BACKUP_TEXT = "このファイルはトルバネルの有効なバックアップではありません。";
const OPERATOR_REQUIRED_TEXT = "重要な操作の前に、現在の操作職員を選択してください。";

const create_button = '[data-action="create-backup"]';
const choose_button = '[data-action="inspect-backup"]';

// Waits until neither a creation nor a restore runs: both buttons enabled again.
async function wait_until_idle(page) {
  await page.waitForFunction(
    ([create, choose]) =>
      document.querySelector(create)?.disabled === false && document.querySelector(choose)?.disabled === false,
    [create_button, choose_button],
  );
}

// The [term, value] pairs of the definition list under `selector`.
async function facts_of(page, selector) {
  return page.$$eval(`${selector} dl > div`, (rows) =>
    rows.map((row) => [row.querySelector("dt").textContent, row.querySelector("dd").textContent]),
  );
}

describe("backup and restore", () => {
  let folder;
  let backup_path;
  let sent;

  before(async () => {
    folder = await mkdtemp(path.join(tmpdir(), "torvanelis-backups-"));
    backup_path = path.join(folder, "朝のバックアップ.tvb");
    await set_up_through_commands(app, ["職員A", "職員B"]);
    await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者X" }) });
    await open_home(app.page);
    await open_from_settings(app.page, "バックアップと復元", "バックアップと復元");
  });

  after(async () => {
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  test("shows the status of a database never backed up", async () => {
    const { page } = app;
    await wait_for_text(page, ".panel .sample-label", "手動バックアップ");
    const facts = await facts_of(page, ".panel");
    assert.deepEqual(facts[1], ["最終バックアップ日時", "まだバックアップは作成されていません"]);
    assert.deepEqual(facts[2], ["形式", ".tvb（トルバネル専用バックアップ）"]);
  });

  test("tells a cancelled save dialog and reads nothing again", async () => {
    const { page } = app;
    sent = record_commands(page);
    await answer_dialogs(app, [null]);
    await page.click(create_button);
    await wait_for_text(page, ".mock-status strong", "バックアップ作成をキャンセルしました。");
    await wait_until_idle(page);
    assert.deepEqual(sent, ["create_backup"]);
    const calls = (await app.get("/dialog/calls")).body;
    assert.equal(calls.at(-1).kind, "save");
    assert.deepEqual(calls.at(-1).extensions, ["tvb"]);
  });

  test("creates a backup at the chosen path and reads the status and the audit list again", async () => {
    const { page } = app;
    sent.length = 0;
    await answer_dialogs(app, [{ path: backup_path }]);
    await page.click(create_button);
    await wait_for_text(page, ".mock-status strong", "バックアップを作成しました。ファイル名: 朝のバックアップ.tvb");
    await wait_until_idle(page);
    assert.equal(existsSync(backup_path), true);
    assert.deepEqual([...sent].sort(), ["create_backup", "get_backup_status", "list_audit_logs"]);
    const last_backup = (await facts_of(page, ".panel"))[1][1];
    assert.match(last_backup, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
  });

  test("tells a cancelled open dialog and opens no confirmation", async () => {
    const { page } = app;
    await answer_dialogs(app, [null]);
    await page.click(choose_button);
    await wait_for_text(page, ".mock-status strong", "復元するバックアップの選択をキャンセルしました。");
    assert.equal(await page.locator(".modal-backdrop").count(), 0);
  });

  test("refuses a file that is no backup with the back end's text", async () => {
    const { page } = app;
    const junk = path.join(folder, "junk.tvb");
    await writeFile(junk, "これはバックアップではありません");
    await answer_dialogs(app, [{ path: junk }]);
    await page.click(choose_button);
    await wait_for_text(page, ".error-summary p", NOT_A_BACKUP_TEXT);
    assert.deepEqual(await texts_of(page, ".error-summary h3"), ["バックアップと復元を確認してください"]);
    assert.equal(await page.locator(".modal-backdrop").count(), 0);
    assert.equal(await page.locator("main .mock-status").count(), 0);
  });

  test("after later changes, inspects the backup and shows its facts for confirmation", async () => {
    const { page } = app;
    // Made after the backup: a user, and a staff member who becomes the operator.
    await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者Y" }) });
    const staff_c = await must_invoke(app, "create_staff_member", {
      input: { staffCode: "", displayName: "職員C", sortOrder: 30, memo: "", isArchived: false },
    });
    await must_invoke(app, "set_current_operator", { staffId: staff_c.id });
    await page.reload();
    await wait_for_title(page, HOME_TITLE);
    await wait_for_text(page, ".operator-status strong", "職員C");
    await page.click('.main-nav [data-nav="users"]');
    await wait_for_title(page, "利用者一覧");
    await wait_for_text(page, "main tbody td", "利用者Y");
    await open_from_settings(page, "バックアップと復元", "バックアップと復元");

    await answer_dialogs(app, [{ path: backup_path }]);
    await page.click(choose_button);
    await wait_for_dialog(page, "restore-backup");
    assert.deepEqual(await texts_of(page, ".modal > p"), [
      "現在のデータを、選択したバックアップの内容に置き換えます。復元前に現在のデータを自動退避します。",
    ]);
    const facts = await facts_of(page, ".modal");
    assert.equal(facts.length, 8);
    assert.deepEqual(facts[0], ["ファイル名", "朝のバックアップ.tvb"]);
    assert.match(facts[1][1], /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    assert.deepEqual(facts.slice(2), [
      ["アプリバージョン", "1.0.0"],
      ["スキーマバージョン", "5"],
      ["利用者", "1件"],
      ["支援記録", "0件"],
      ["職員", "2件"],
      ["サンプルデータ", "含まない"],
    ]);
    assert.deepEqual(await texts_of(page, ".modal .button-row button"), ["キャンセル", "復元する"]);
    const calls = (await app.get("/dialog/calls")).body;
    assert.equal(calls.at(-1).kind, "open");
  });

  test("restores, reads every list and the lock state again, and shows the operator dropped", async () => {
    const { page } = app;
    sent.length = 0;
    await page.getByRole("button", { name: "復元する" }).click();
    await wait_for_no_dialog(page);
    await wait_for_text(page, ".toast", RESTORED_TOAST);
    await wait_until_idle(page);
    const status = await texts_of(page, "main .mock-status strong");
    assert.equal(status.length, 1);
    assert.match(status[0], /^復元前の現在データを自動退避しました。ファイル名: トルバネル_before_restore_\d+\.tvb$/);
    for (const command of [
      "get_database_status",
      "get_backup_status",
      "list_users",
      "list_staff_members",
      "list_staff_options",
      "list_choice_options",
      "list_support_records",
      "get_sample_data_status",
      "get_app_info",
      "list_audit_logs",
      "get_auth_state",
    ]) {
      assert.ok(sent.includes(command), `${command} was not sent after the restore`);
    }
    // The backup was written before its own creation time was stored.
    assert.deepEqual((await facts_of(page, ".panel"))[1], ["最終バックアップ日時", "まだバックアップは作成されていません"]);
    // 職員C does not exist in the restored data: the back end dropped the operator.
    assert.deepEqual(await texts_of(page, ".operator-status strong"), ["未選択"]);
    const auth = await must_invoke(app, "get_auth_state");
    assert.equal(auth.currentOperator, null);
  });

  test("shows the restored lists without reading them again", async () => {
    const { page } = app;
    sent.length = 0;
    await page.click('.main-nav [data-nav="users"]');
    await wait_for_title(page, "利用者一覧");
    const users = await page.textContent("main");
    assert.ok(users.includes("利用者X"));
    assert.ok(!users.includes("利用者Y"));
    await open_from_settings(page, "職員管理", "職員管理");
    const staff = await page.textContent("main");
    assert.ok(staff.includes("職員A") && staff.includes("職員B"));
    assert.ok(!staff.includes("職員C"));
    assert.ok(!sent.includes("list_users"));
    assert.ok(!sent.includes("list_staff_members"));
  });

  test("refuses a restore without an operator, closing the dialog with the back end's text", async () => {
    const { page } = app;
    await open_from_settings(page, "バックアップと復元", "バックアップと復元");
    await answer_dialogs(app, [{ path: backup_path }]);
    await page.click(choose_button);
    await wait_for_dialog(page, "restore-backup");
    await page.getByRole("button", { name: "復元する" }).click();
    await wait_for_no_dialog(page);
    await wait_for_text(page, ".error-summary p", OPERATOR_REQUIRED_TEXT);
    assert.equal(await page.locator("main .mock-status").count(), 0);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
