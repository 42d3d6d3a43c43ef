// The idle lock, with the page's clock faked: five minutes without a click, input or key
// press inside the page lock it with the idle text; any such event starts the five
// minutes again; a lock closes the open dialog, keeps the view and the unsaved-input
// mark, and after unlocking the operator must be chosen again; activity while a lock is
// being answered arms no timer that would lock the unlock screen again, and an operator
// choice answered after the lock tells nothing that the unlock undid. With 0 minutes
// the page never locks by itself.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import { hold_replies } from "./held_replies.js";
import {
  TEST_PASSWORD,
  must_invoke,
  set_up_through_commands,
  texts_of,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_title,
  wait_for_view,
  nav_button,
  open_home,
} from "./steps.js";

const app = use_app();

const IDLE_TEXT = "一定時間操作がなかったためロックしました。";
const minute = 60 * 1000;

describe("the idle lock", () => {
  let staff;

  before(async () => {
    staff = await set_up_through_commands(app, ["職員A"]);
    await must_invoke(app, "set_auto_lock_minutes", { minutes: 5 });
    // The fake clock takes over the page's timers from the next load on.
    await app.page.clock.install();
    await open_home(app.page);
  });

  test("does not lock before five quiet minutes, and activity starts them again", async () => {
    const { page } = app;
    await page.clock.runFor(5 * minute - 1000);
    assert.equal(await page.locator(".app-header .lock-button").count(), 1);
    await page.click("#screen-title");
    await page.clock.runFor(5 * minute - 1000);
    // Key presses count where they land inside the page: on a focused control.
    await page.focus('[data-nav="home"]');
    await page.keyboard.press("Shift");
    await page.clock.runFor(5 * minute - 1000);
    assert.equal(await page.locator(".app-header .lock-button").count(), 1);
  });

  test("locks after five quiet minutes, closing the dialog and keeping view and unsaved input", async () => {
    const { page } = app;
    await nav_button(page, "管理・設定").click();
    await wait_for_view(page, "管理・設定");
    // A dirty-marking control stands in for the forms of the views.
    await page.$eval("main", (main) => main.insertAdjacentHTML("beforeend", '<input id="probe" data-dirty="true">'));
    await page.fill("#probe", "入力中");
    await nav_button(page, "ホーム").click();
    await wait_for_dialog(page, "unsaved");

    await page.clock.runFor(5 * minute);
    await wait_for_title(page, "パスワードを入力してください");
    assert.deepEqual(await texts_of(page, ".mock-status strong"), [IDLE_TEXT]);
    const state = await app.post("/invoke/get_auth_state", "{}");
    assert.equal(state.body.value.authenticated, false);
    assert.equal(state.body.value.currentOperator, null);
  });

  test("after unlocking shows the same view without the closed dialog and asks for the operator", async () => {
    const { page } = app;
    await page.fill('[data-auth-field="unlockPassword"]', TEST_PASSWORD);
    await page.press('[data-auth-field="unlockPassword"]', "Enter");
    await wait_for_dialog(page, "operator");
    assert.equal(await page.locator("#unsaved-title").count(), 0);
    assert.deepEqual(await texts_of(page, ".screen-label"), ["管理・設定"]);
    await page.selectOption('[data-operator-select="true"]', String(staff[0].id));
    await page.getByRole("button", { name: "選択する" }).click();
    await wait_for_no_dialog(page);

    // The unsaved-input mark survived the lock: leaving the view still asks.
    await nav_button(page, "ホーム").click();
    await wait_for_dialog(page, "unsaved");
    await page.getByRole("button", { name: "移動する" }).click();
    await wait_for_view(page, "ホーム");
  });

  test("a lock under way stops the timer: activity while lock_app is answered arms nothing", async () => {
    const { page } = app;
    await page.reload();
    await wait_for_view(page, "ホーム");
    const held = await hold_replies(page, "lock_app");
    try {
      await page.getByRole("button", { name: "ロックする" }).click();
      await held.arrived(1);
      // The page still counts as unlocked: clicks and keys while the lock is answered.
      await page.click("#screen-title");
      await page.keyboard.press("Shift");
      await held.release(0);
      await wait_for_title(page, "パスワードを入力してください");
      await page.fill('[data-auth-field="unlockPassword"]', "not-the-password");
      await page.press('[data-auth-field="unlockPassword"]', "Enter");
      await page.locator(".error-summary").waitFor();
      const error = await texts_of(page, ".error-summary p");
      await page.clock.runFor(30 * minute);
      // No second lock: the wrong-password message stands, no idle reason, one lock_app.
      assert.deepEqual(await texts_of(page, ".error-summary p"), error);
      assert.equal((await texts_of(page, ".mock-status strong")).includes(IDLE_TEXT), false);
      assert.equal(held.count(), 1);
    } finally {
      await held.stop();
    }
    await page.fill('[data-auth-field="unlockPassword"]', TEST_PASSWORD);
    await page.press('[data-auth-field="unlockPassword"]', "Enter");
    await wait_for_dialog(page, "operator");
    await page.selectOption('[data-operator-select="true"]', String(staff[0].id));
    await page.getByRole("button", { name: "選択する" }).click();
    await wait_for_no_dialog(page);
  });

  test("an operator choice answered after an idle lock tells no choice after the unlock, which asks again", async () => {
    const { page } = app;
    // A fresh page: no toast left from an earlier choice.
    await page.reload();
    await wait_for_view(page, "ホーム");
    const held = await hold_replies(page, "set_current_operator");
    try {
      await page.getByRole("button", { name: "職員変更" }).click();
      await wait_for_dialog(page, "operator");
      await page.selectOption('[data-operator-select="true"]', String(staff[0].id));
      await page.locator(".modal").getByRole("button", { name: "選択する" }).click();
      await held.arrived(1);
      await page.clock.runFor(5 * minute);
      await wait_for_title(page, "パスワードを入力してください");
      await held.release(0);
      await page.fill('[data-auth-field="unlockPassword"]', TEST_PASSWORD);
      await page.press('[data-auth-field="unlockPassword"]', "Enter");
      await wait_for_dialog(page, "operator");
      assert.deepEqual(await texts_of(page, ".operator-status strong"), ["未選択"]);
      assert.equal(await page.locator(".toast", { hasText: "操作職員を選択しました。" }).count(), 0);
    } finally {
      await held.stop();
    }
    await page.selectOption('[data-operator-select="true"]', String(staff[0].id));
    await page.locator(".modal").getByRole("button", { name: "選択する" }).click();
    await wait_for_no_dialog(page);
  });

  test("never locks by itself with 0 minutes", async () => {
    const { page } = app;
    await must_invoke(app, "set_auto_lock_minutes", { minutes: 0 });
    await page.reload();
    await wait_for_view(page, "ホーム");
    await page.clock.runFor(24 * 60 * minute);
    // Waited for rather than counted at once: the lists read after the reload may still
    // be arriving, and the page draws them in the next frame.
    await page.locator(".app-header .lock-button").waitFor();
    const state = await app.post("/invoke/get_auth_state", "{}");
    assert.equal(state.body.value.authenticated, true);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
