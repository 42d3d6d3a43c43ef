// Dialogs that hold the page and what they hold, in Chromium against the test host: the
// keys that scroll a page move nothing behind an open dialog, at 960 x 720 and 800 x 600,
// whether the focus is in the dialog or on the page's background; the window's close
// question stands over the dialog it interrupts, and "入力を続ける" gives that dialog
// back as it was (the archive dialog with its typed reason and its focus, the usage
// notice still unacknowledged); the archive dialog's empty-reason notice shows in the
// dialog as well as in the toast. The close is asked over the lock screen too while
// typed text is held (nothing of the records shown, the text there after the unlock),
// keeps every id unique when it stands over the question of a move, and goes, the
// window let close, when the save it waited on completes.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app, viewport } from "./harness.js";
import {
  set_up_to_usage_notice,
  fill_record_form,
  page_today,
  record_input,
  HOME_TITLE,
  must_invoke,
  nav_button,
  record_commands,
  staff_input,
  texts_of,
  unlock,
  user_input,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
} from "./steps.js";
import { hold_replies, next_frames, resting_scroll, settle } from "./held_replies.js";

const app = use_app();

const EMPTY_REASON_TEXT = "無効化理由を入力してください。";
const SIZES = [viewport, { width: 800, height: 600 }];

// The back end's failure of a record list it could not read (its database busy past the
// wait, say).
const LIST_READ_FAILURE = {
  code: "RECORD_SAVE_FAILED",
  message: "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。",
};

// Every key that scrolls a page, the space with and without Shift.
const SCROLL_KEYS = ["PageDown", "PageDown", "End", "Space", "ArrowDown", "ArrowRight", "PageUp", "Shift+Space", "ArrowUp", "ArrowLeft", "Home", "PageDown"];

// Presses every scroll key with the focus on a button of the dialog (but the space,
// which presses the button), then every one with the focus on the page's background (a
// press beside the dialog), and fails where the page behind moved.
async function keys_leave_page_still(page, what) {
  const before = await resting_scroll(page);
  for (const key of SCROLL_KEYS.filter((name) => !name.endsWith("Space"))) await page.keyboard.press(key);
  assert.equal(await resting_scroll(page), before, `${what}: the keys moved the page behind the dialog`);
  await page.mouse.click(5, 5);
  await page.evaluate(() => document.activeElement?.blur());
  for (const key of SCROLL_KEYS) await page.keyboard.press(key);
  assert.equal(await resting_scroll(page), before, `${what}: the keys moved the page with the focus on its background`);
}

// Asks the page, as the window does on a close, whether it may close; the answer is
// kept in the page for `close_answer`.
async function ask_close(page) {
  await page.evaluate(() => {
    window.close_answer = "open";
    window.torvanelis_may_close().then((answer) => {
      window.close_answer = answer;
    });
  });
}

function close_answer(page) {
  return page.evaluate(() => window.close_answer);
}

describe("dialogs that hold the page", () => {
  let tracker;
  let user_id = 0;
  let staff_id = 0;

  before(async () => {
    // A password only: the unlock shows the usage notice over the initial-staff screen.
    ({ tracker } = await set_up_to_usage_notice(app));
  });

  test("the keys move nothing behind the usage notice over the initial-staff screen", async () => {
    const { page } = app;
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await page.locator(".modal button").focus();
      await keys_leave_page_still(page, `the usage notice at ${size.width}x${size.height}`);
      await wait_for_dialog(page, "trial-notice");
    }
    await page.setViewportSize(viewport);
  });

  test("the keys move nothing behind the unsaved-input question over a scrolled record form", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "内容を確認しました" }).click();
    await wait_for_no_dialog(page);
    await must_invoke(app, "create_initial_staff_member", { input: staff_input({ displayName: "職員A" }) });
    user_id = (await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者A" }) })).id;
    staff_id = (await must_invoke(app, "list_staff_members"))[0].id;
    await must_invoke(app, "set_current_operator", { staffId: staff_id });
    await page.reload();
    await wait_for_text(page, ".operator-status strong", "職員A");
    await settle(page, tracker);
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await nav_button(page, "新規記録").click();
      await wait_for_title(page, "支援記録登録");
      await page.fill('[data-record-field="workContent"]', "入力中");
      // The page moves a focused field clear of the save bar in the next frame; the
      // window is scrolled once that is done, so that nothing moves it afterwards.
      await next_frames(page);
      await page.evaluate(() => window.scrollTo(0, 600));
      // Pressed where it stands, the page left scrolled (a click by Playwright would
      // first scroll the header's button into view).
      await page.$eval('.main-nav [data-nav="home"]', (button) => button.click());
      await wait_for_dialog(page, "unsaved");
      assert.equal(await resting_scroll(page), 600);
      await keys_leave_page_still(page, `the unsaved-input question at ${size.width}x${size.height}`);
      await page.getByRole("button", { name: "移動する" }).click();
      await wait_for_title(page, HOME_TITLE);
    }
    await page.setViewportSize(viewport);
  });

  test("the archive dialog tells an empty reason beside the reason, and in the toast", async () => {
    const { page } = app;
    await nav_button(page, "利用者一覧").click();
    await wait_for_title(page, "利用者一覧");
    await page.locator(`[data-user-edit="${user_id}"]`).click();
    await wait_for_title(page, "利用者編集");
    await settle(page, tracker);
    await page.locator(`[data-user-archive="${user_id}"]`).click();
    await wait_for_dialog(page, "archive");
    assert.equal(await page.locator(".modal .error-summary").count(), 0);
    await page.getByRole("button", { name: "無効にする", exact: true }).click();
    await wait_for_text(page, ".modal .error-summary", EMPTY_REASON_TEXT);
    await wait_for_text(page, ".toast", EMPTY_REASON_TEXT);
    // It stands right after the reason, where the eye is.
    const after_reason = await page.evaluate(
      () => document.querySelector(".modal .field:has([data-archive-reason])").nextElementSibling?.textContent.trim(),
    );
    assert.equal(after_reason, EMPTY_REASON_TEXT);
    await page.locator(".modal").getByRole("button", { name: "キャンセル", exact: true }).click();
    await wait_for_no_dialog(page);
  });

  test("the close question stands over the archive dialog, and 入力を続ける gives it back with its reason", async () => {
    const { page } = app;
    await page.fill('[data-user-field="note"]', "入力中");
    await page.locator(`[data-user-archive="${user_id}"]`).click();
    await wait_for_dialog(page, "archive");
    const reason = page.locator("[data-archive-reason]");
    await reason.fill("重複して登録したため");
    await reason.press("ArrowLeft");

    await ask_close(page);
    await wait_for_dialog(page, "unsaved");
    // The question is the dialog that holds the keyboard; the archive dialog stays under it.
    assert.deepEqual(await texts_of(page, ".modal-backdrop:last-child .modal p"), ["入力内容が保存されていません。アプリを終了しますか？"]);
    assert.equal(await page.locator("#archive-title").count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.closest(".modal")?.querySelector("h2")?.id), "unsaved-title");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.closest(".modal")?.querySelector("h2")?.id), "unsaved-title");

    await page.getByRole("button", { name: "入力を続ける" }).click();
    await page.locator("#unsaved-title").waitFor({ state: "detached" });
    await next_frames(page);
    assert.equal(await close_answer(page), false);
    assert.equal(await page.locator("#archive-title").count(), 1);
    assert.equal(await reason.inputValue(), "重複して登録したため");
    // The focus is back in the reason, the caret where it was.
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.hasAttribute("data-archive-reason"), document.activeElement.selectionStart]),
      [true, "重複して登録したため".length - 1],
    );

    // 終了する closes as before.
    await ask_close(page);
    await wait_for_dialog(page, "unsaved");
    await page.getByRole("button", { name: "終了する" }).click();
    await page.waitForFunction(() => window.close_answer === true);
    await page.reload();
    await wait_for_title(page, HOME_TITLE);
    await settle(page, tracker);
  });

  test("the close question over the usage notice gives the notice back, still unacknowledged", async () => {
    const { page } = app;
    // The information answered as for a version not yet acknowledged (a new version asks
    // again): the unlock after the form below has input shows the notice over it.
    await page.route("**/invoke/get_app_info", async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.value.trialNoticeAcknowledged = false;
      await route.fulfill({ response, json: body });
    });
    const sent = record_commands(page);
    try {
      await page.reload();
      await wait_for_title(page, HOME_TITLE);
      await nav_button(page, "新規記録").click();
      await wait_for_title(page, "支援記録登録");
      await page.fill('[data-record-field="workContent"]', "入力中");
      await page.getByRole("button", { name: "ロックする" }).click();
      await wait_for_title(page, "パスワードを入力してください");
      await unlock(page);
      await wait_for_dialog(page, "trial-notice");
      await settle(page, tracker);

      await ask_close(page);
      await wait_for_dialog(page, "unsaved");
      await page.getByRole("button", { name: "入力を続ける" }).click();
      await page.locator("#unsaved-title").waitFor({ state: "detached" });
      await next_frames(page);
      assert.equal(await close_answer(page), false);
      await wait_for_dialog(page, "trial-notice");
      assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest(".modal"))), true);
      assert.ok(!sent.includes("acknowledge_trial_notice"), sent.join(" "));
      assert.equal(await page.inputValue('[data-record-field="workContent"]'), "入力中");
    } finally {
      await page.unroute("**/invoke/get_app_info");
    }
  });

  test("the close asked over the lock screen with typed text held: the question alone, and the text there after 入力を続ける and the unlock", async () => {
    const { page } = app;
    // The unlock of the case before left no operator chosen.
    await must_invoke(app, "set_current_operator", { staffId: staff_id });
    await page.reload();
    await wait_for_title(page, HOME_TITLE);
    await settle(page, tracker);
    await nav_button(page, "新規記録").click();
    await wait_for_title(page, "支援記録登録");
    await page.fill('[data-record-field="workContent"]', "ロック前の入力");
    await page.getByRole("button", { name: "ロックする" }).click();
    await wait_for_title(page, "パスワードを入力してください");

    await ask_close(page);
    await wait_for_dialog(page, "unsaved");
    assert.deepEqual(await texts_of(page, ".modal p"), ["入力内容が保存されていません。アプリを終了しますか？"]);
    assert.equal(await close_answer(page), "open");
    // Over the lock screen nothing of the records shows.
    assert.equal(await page.evaluate(() => document.body.innerHTML.includes("ロック前の入力")), false);
    assert.equal(await page.locator("[data-record-field]").count(), 0);
    await page.getByRole("button", { name: "入力を続ける" }).click();
    await page.locator("#unsaved-title").waitFor({ state: "detached" });
    await next_frames(page);
    assert.equal(await close_answer(page), false);

    await unlock(page);
    await wait_for_dialog(page, "operator");
    await page.selectOption('[data-operator-select="true"]', String(staff_id));
    await page.locator(".modal").getByRole("button", { name: "選択する" }).click();
    await wait_for_no_dialog(page);
    await settle(page, tracker);
    assert.equal(await page.inputValue('[data-record-field="workContent"]'), "ロック前の入力");
  });

  test("stacked, the close question over the question of a move: every id once, each dialog labelled by its own heading", async () => {
    const { page } = app;
    await nav_button(page, "ホーム").click();
    await wait_for_dialog(page, "unsaved");
    await ask_close(page);
    await page.locator(".modal-backdrop").nth(1).waitFor();
    const ids = await page.evaluate(() => [...document.querySelectorAll("[id]")].map((element) => element.id));
    assert.deepEqual(ids.filter((id, index) => ids.indexOf(id) !== index), []);
    const labels = await page.$$eval(".modal", (dialogs) =>
      dialogs.map((dialog) => [dialog.getAttribute("aria-labelledby"), dialog.querySelector("h2").id]),
    );
    assert.equal(labels.length, 2);
    for (const [label, heading] of labels) assert.equal(label, heading);
    assert.deepEqual(await texts_of(page, ".modal-backdrop:last-child .modal p"), ["入力内容が保存されていません。アプリを終了しますか？"]);
    await page.locator(".modal-backdrop:last-child").getByRole("button", { name: "入力を続ける" }).click();
    await page.locator(".modal-backdrop").nth(1).waitFor({ state: "detached" });
    assert.equal(await close_answer(page), false);
    assert.deepEqual(await texts_of(page, ".modal p"), ["入力内容が保存されていません。画面を移動しますか？"]);
    await page.getByRole("button", { name: "入力を続ける" }).click();
    await wait_for_no_dialog(page);
  });

  test("the close question asked while a save is under way goes when the save completes, and the window closes", async () => {
    const { page } = app;
    await fill_record_form(page, record_input(user_id, staff_id, await page_today(page), { workContent: "閉じる前の保存" }));
    const held = await hold_replies(page, "create_support_record");
    try {
      await page.getByRole("button", { name: "保存する" }).click();
      await held.arrived(1);
      await ask_close(page);
      await wait_for_dialog(page, "unsaved");
      await held.release(0);
      await page.waitForFunction(() => window.close_answer === true);
      await wait_for_no_dialog(page);
      await wait_for_text(page, ".toast", "支援記録を保存しました。");
    } finally {
      await held.stop();
    }
    await settle(page, tracker);
  });

  test("a read that fails under the operator dialog leaves the page behind where it was, and キャンセル gives the focus back in view", async () => {
    const { page } = app;
    for (const size of SIZES) {
      const where = `at ${size.width}x${size.height}`;
      await page.setViewportSize(size);
      await nav_button(page, "記録一覧").click();
      await wait_for_title(page, "支援記録一覧");
      await settle(page, tracker);
      const held = await hold_replies(page, "list_support_records", { failure: LIST_READ_FAILURE });
      try {
        await page.locator('main [data-action="search-records"]').click();
        await held.arrived(1);
        await page.locator('.operator-status [data-action="open-operator-dialog"]').click();
        await wait_for_dialog(page, "operator");
        const before = await resting_scroll(page);
        await held.release(0);
        await settle(page, tracker);
        // The failure is drawn in its own box behind the dialog, which stays open.
        await wait_for_text(page, '[data-outcome="records-error"] h3', "支援記録一覧を表示できませんでした");
        assert.equal(await resting_scroll(page), before, `${where}: the failure scrolled the page behind the dialog`);
        assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest(".modal"))), true, `${where}: the focus left the dialog`);
        // Escape closes nothing and moves nothing.
        await page.keyboard.press("Escape");
        await next_frames(page);
        await wait_for_dialog(page, "operator");
        assert.equal(await resting_scroll(page), before, `${where}: Escape scrolled the page behind the dialog`);
        await page.locator('.modal [data-action="close-dialog"]').click();
        await wait_for_no_dialog(page);
        await next_frames(page);
        assert.equal(await resting_scroll(page), before, `${where}: the page moved when the dialog closed`);
        const focus = await page.evaluate(() => {
          const active = document.activeElement;
          const rect = active.getBoundingClientRect();
          return { on: active.getAttribute("data-action"), whole: rect.top >= 0 && rect.bottom <= window.innerHeight };
        });
        assert.deepEqual(focus, { on: "open-operator-dialog", whole: true }, `${where}: the focus is not on its opener, whole in the window`);
      } finally {
        await held.stop();
      }
      await settle(page, tracker);
    }
    await page.setViewportSize(viewport);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
