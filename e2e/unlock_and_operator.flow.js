// Unlocking and the current operator: a wrong password, the lock-out after five
// failures with its disabled field and its one re-read of the lock state, Enter sending
// one attempt and none while an input method composes, then the operator choice that
// opens after unlocking, its refusals (a bare-text refusal shows the generic text),
// choosing, keeping and clearing the operator, and the manual lock.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import { TEST_PASSWORD, dismiss_setup_guide_for_good, must_invoke, record_commands, screen_title, set_up_through_commands, texts_of, wait_for_dialog, wait_for_no_dialog, wait_for_text, wait_for_title, wait_for_view, view_label, nav_button } from "./steps.js";

const app = use_app();

const GENERIC_FAILURE_TEXT =
  "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
const WRONG_PASSWORD_TEXT = "パスワードが違います。入力内容を確認してください。";
const LOCKOUT_TEXT = "入力回数が多いため、一時的にロックしました。30秒後にもう一度お試しください。";

const password_field = '[data-auth-field="unlockPassword"]';
const unlock_button = '[data-action="unlock-app"]';

let sent;
let staff;

// Enters `password` and clicks the unlock button, then waits until the attempt and the
// re-read after it are over (the button no longer reads 確認中).
async function attempt_unlock(page, password) {
  await page.fill(password_field, password);
  await page.click(unlock_button);
  await page.waitForFunction((css) => document.querySelector(css)?.textContent !== "確認中", unlock_button);
}

// How many times the page has sent `command` so far.
function count_sent(command) {
  return sent.filter((name) => name === command).length;
}

describe("unlocking", () => {
  before(async () => {
    staff = await set_up_through_commands(app, ["職員A", "職員B"]);
    await must_invoke(app, "lock_app");
    await app.page.reload();
    await wait_for_title(app.page, "パスワードを入力してください");
    sent = record_commands(app.page);
  });

  test("shows the back end's text for a wrong password and keeps what was typed", async () => {
    const { page } = app;
    await page.fill(password_field, "wrong-password-1");
    await page.press(password_field, "Enter");
    await wait_for_text(page, ".error-summary p", WRONG_PASSWORD_TEXT);
    assert.deepEqual(await texts_of(page, ".error-summary h3"), ["解除できませんでした"]);
    assert.equal(await page.inputValue(password_field), "wrong-password-1");
    assert.equal(count_sent("unlock_app"), 1, "one Enter sent more than one attempt");
  });

  test("sends nothing for an Enter that confirms an input method's text", async () => {
    const { page } = app;
    await page.$eval(password_field, (input) => {
      for (const init of [{ isComposing: true }, { keyCode: 229 }]) {
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true, ...init }));
      }
    });
    await attempt_unlock(page, "wrong-password-2");
    assert.equal(count_sent("unlock_app"), 2);
  });

  test("locks out after five failures, disabling the field and the button, then enables them again", async () => {
    const { page } = app;
    await attempt_unlock(page, "wrong-password-3");
    await attempt_unlock(page, "wrong-password-4");
    await attempt_unlock(page, "wrong-password-5");
    await wait_for_text(page, ".error-summary p", LOCKOUT_TEXT);
    assert.equal(await page.isDisabled(password_field), true);
    assert.equal(await page.isDisabled(unlock_button), true);
    assert.match((await page.textContent(unlock_button)).trim(), /^(30|29)秒後に再入力できます$/);
    assert.equal(await page.inputValue(password_field), "wrong-password-5");

    // A press of Enter during the lock-out sends nothing.
    await page.$eval(password_field, (input) =>
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })),
    );
    const reads_before = count_sent("get_auth_state");
    // The page reads the lock state once more when the lock-out ends, by itself.
    await page.waitForFunction((css) => document.querySelector(css)?.disabled === false, unlock_button, {
      timeout: 45000,
    });
    assert.equal(count_sent("get_auth_state"), reads_before + 1);
    assert.equal(count_sent("unlock_app"), 5);
    assert.equal((await page.textContent(unlock_button)).trim(), "ロックを解除する");
    assert.equal(await page.isDisabled(password_field), false);
    // The focus, on the heading while the field was disabled, is given back to the field.
    await page.waitForFunction((css) => document.activeElement === document.querySelector(css), password_field);
  });

  test("unlocks with the right password and offers the operator choice with nothing chosen", async () => {
    const { page } = app;
    await dismiss_setup_guide_for_good(page);
    await attempt_unlock(page, TEST_PASSWORD);
    await wait_for_dialog(page, "operator");
    assert.equal(await page.inputValue('[data-operator-select="true"]'), "");
    assert.deepEqual(await texts_of(page, '[data-operator-select="true"] option'), ["選択してください", "職員A", "職員B"]);
    assert.deepEqual(await texts_of(page, ".modal .button-row button"), ["キャンセル", "選択する"]);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), ["未選択"]);
    assert.equal(await view_label(page), "ホーム");
  });
});

describe("the operator choice", () => {
  test("refuses a choice of nobody in the dialog and in the shell, sending nothing", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "選択する" }).click();
    await wait_for_text(page, ".modal .error-summary p", "操作職員を選択してください。");
    assert.deepEqual(await texts_of(page, ".modal .error-summary h3"), ["操作職員を選択してください"]);
    assert.deepEqual(await texts_of(page, ".global-error h3"), ["操作職員を確認してください"]);
    assert.deepEqual(await texts_of(page, ".global-error p"), ["操作職員を選択してください。"]);
    assert.equal(count_sent("set_current_operator"), 0);
  });

  test("shows the generic text for a bare-text refusal of the back end", async () => {
    const { page } = app;
    // A staff id with a fraction is refused by the shell itself, with a bare text.
    await page.$eval('[data-operator-select="true"]', (select) => {
      select.insertAdjacentHTML("beforeend", '<option value="1.5">小数</option>');
    });
    await page.selectOption('[data-operator-select="true"]', "1.5");
    await page.getByRole("button", { name: "選択する" }).click();
    await wait_for_text(page, ".modal .error-summary p", GENERIC_FAILURE_TEXT);
    assert.deepEqual(await texts_of(page, ".global-error p"), [GENERIC_FAILURE_TEXT]);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), ["未選択"]);
  });

  test("makes the chosen member the operator", async () => {
    const { page } = app;
    const member_b = staff.find((member) => member.displayName === "職員B");
    await page.selectOption('[data-operator-select="true"]', String(member_b.id));
    await page.getByRole("button", { name: "選択する" }).click();
    await wait_for_no_dialog(page);
    assert.deepEqual(await texts_of(page, ".toast"), ["操作職員を選択しました。"]);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), ["職員B"]);
    assert.equal(await page.locator(".global-error").count(), 0);
    const state = await app.post("/invoke/get_auth_state", "{}");
    assert.deepEqual(state.body.value.currentOperator, { staffId: member_b.id, staffNameSnapshot: "職員B" });
  });

  test("preselects the operator from the header, and キャンセル keeps it", async () => {
    const { page } = app;
    const member_b = staff.find((member) => member.displayName === "職員B");
    await page.getByRole("button", { name: "職員変更" }).click();
    await wait_for_dialog(page, "operator");
    assert.equal(await page.inputValue('[data-operator-select="true"]'), String(member_b.id));
    assert.deepEqual(await texts_of(page, ".modal .button-row button"), ["キャンセル", "選択を解除", "選択する"]);
    await page.selectOption('[data-operator-select="true"]', "");
    await page.getByRole("button", { name: "キャンセル" }).click();
    await wait_for_no_dialog(page);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), ["職員B"]);
  });

  test("clears the operator", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "職員変更" }).click();
    await wait_for_dialog(page, "operator");
    await page.getByRole("button", { name: "選択を解除" }).click();
    await wait_for_no_dialog(page);
    assert.deepEqual(await texts_of(page, ".toast"), ["操作職員の選択を解除しました。"]);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), ["未選択"]);
    assert.deepEqual(await texts_of(page, ".operator-button"), ["操作職員を選択"]);
    const state = await app.post("/invoke/get_auth_state", "{}");
    assert.equal(state.body.value.currentOperator, null);
  });
});

describe("the manual lock", () => {
  test("shows the unlock screen without a reason and keeps the view for the next unlock", async () => {
    const { page } = app;
    await nav_button(page, "管理・設定").click();
    await wait_for_view(page, "管理・設定");
    await page.getByRole("button", { name: "ロックする" }).click();
    await wait_for_title(page, "パスワードを入力してください");
    assert.equal(await page.locator(".mock-status").count(), 0);
    assert.equal(await page.locator(".error-summary").count(), 0);
    const state = await app.post("/invoke/get_auth_state", "{}");
    assert.equal(state.body.value.authenticated, false);

    await attempt_unlock(page, TEST_PASSWORD);
    await wait_for_dialog(page, "operator");
    assert.deepEqual(await texts_of(page, ".screen-label"), ["管理・設定"]);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
