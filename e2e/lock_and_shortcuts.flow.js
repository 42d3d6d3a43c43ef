// What a lock and a shortcut leave behind, in Chromium against the test host: a lock
// empties the password-change fields, so that nothing typed there waits for the next
// person who unlocks; the operator dialog's way to staff management asks first when the
// current form holds unsaved input, like every other way out of a form; and the list of
// the password change's failures is named by its heading.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  open_from_settings,
  must_invoke,
  nav_button,
  set_up_through_commands,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_title,
  open_home,
  unlock,
} from "./steps.js";
import { settle, track_requests } from "./held_replies.js";

const app = use_app();

const CHANGE_FIELDS = ["currentPassword", "newPassword", "newPasswordConfirmation"];
const field = (name) => `[data-auth-field="${name}"]`;

let tracker;
let staff = [];

// Unlocks through the page and chooses 職員A in the operator choice that follows.
async function unlock_and_choose(page) {
  await unlock(page);
  await wait_for_dialog(page, "operator");
  await page.selectOption('[data-operator-select="true"]', String(staff[0].id));
  await page.getByRole("button", { name: "選択する" }).click();
  await wait_for_no_dialog(page);
  await settle(page, tracker);
}

describe("locks and shortcuts", () => {
  before(async () => {
    staff = await set_up_through_commands(app, ["職員A", "職員B"]);
    tracker = track_requests(app.page);
    await open_home(app.page);
    await settle(app.page, tracker);
  });

  test("a lock empties the password-change fields", async () => {
    const { page } = app;
    await open_from_settings(page, "パスワードと自動ロック");
    for (const name of CHANGE_FIELDS) await page.fill(field(name), `typed-${name}`);
    await page.getByRole("button", { name: "ロックする" }).click();
    await wait_for_title(page, "パスワードを入力してください");
    await unlock_and_choose(page);
    // The view stays for the unlock; its change form starts empty.
    await wait_for_title(page, "パスワードと自動ロック");
    for (const name of CHANGE_FIELDS) assert.equal(await page.inputValue(field(name)), "", `${name} kept its text`);
    // Nothing typed before the lock is sent by a change after it either.
    await page.click('[data-action="save-password-change"]');
    await page.locator("main .error-summary").waitFor();
    assert.equal((await must_invoke(app, "get_auth_state")).authenticated, true);
  });

  test("the list of the password change's failures is named by its heading", async () => {
    const { page } = app;
    await page.click('[data-action="save-password-change"]');
    const summary = page.getByRole("alert", { name: "パスワードを確認してください" });
    await summary.waitFor();
    assert.ok((await summary.locator("li").count()) > 0);
  });

  test("the operator dialog's way to staff management asks before dropping unsaved input", async () => {
    const { page } = app;
    await nav_button(page, "新規記録").click();
    await wait_for_title(page, "支援記録登録");
    await page.fill('[data-record-field="workContent"]', "まだ保存していない記録");
    const shortcut = async () => {
      await page.getByRole("button", { name: "職員変更" }).click();
      await wait_for_dialog(page, "operator");
      await page.getByRole("button", { name: "職員を追加・編集する" }).click();
      await wait_for_dialog(page, "unsaved");
    };

    await shortcut();
    await page.getByRole("button", { name: "入力を続ける" }).click();
    await wait_for_no_dialog(page);
    assert.equal(await page.locator("#screen-title").textContent(), "支援記録登録");
    assert.equal(await page.inputValue('[data-record-field="workContent"]'), "まだ保存していない記録");

    await shortcut();
    await page.getByRole("button", { name: "移動する" }).click();
    await wait_for_title(page, "職員管理");
    await page.locator("tbody tr").first().waitFor();
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
