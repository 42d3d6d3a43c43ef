// The first start of a fresh application, through the page alone: the password setup
// with a mismatch, the usage notice above the initial-staff screen (its failed
// acknowledgement told in the notice itself, at 960x720 and 800x600), the first staff
// member with a form error, and the home view with the setup guide. The staff member's
// name is hostile markup, which must appear as plain text wherever it is shown.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { use_app, viewport } from "./harness.js";
import { fail_replies } from "./held_replies.js";
import { TEST_PASSWORD, record_commands, screen_title, texts_of, wait_for_dialog, wait_for_no_dialog, wait_for_text, wait_for_title, wait_for_view, view_label } from "./steps.js";

const app = use_app();

// Markup that would run script if it ever reached the page as markup.
const hostile_name = `<img src=x onerror="window.__tv_ran=1">"'&`;

describe("the first start", () => {
  let sent;

  test("shows the password setup once the lock state is read", async () => {
    sent = record_commands(app.page);
    await wait_for_title(app.page, "最初にパスワードを設定してください");
    assert.deepEqual(await texts_of(app.page, ".app-kicker"), ["v1.0.0"]);
    // The first field has the focus, as on the unlock screen: typing goes into it.
    await app.page.waitForFunction(() => document.activeElement?.dataset.authField === "setupPassword");
  });

  test("shows the back end's message for two different texts and keeps both", async () => {
    const { page } = app;
    await page.fill('[data-auth-field="setupPassword"]', TEST_PASSWORD);
    await page.fill('[data-auth-field="setupConfirmation"]', `${TEST_PASSWORD}x`);
    await page.getByRole("button", { name: "内容を確認しました" }).click();
    await page.locator(".error-summary").waitFor();
    const refusal = await app.post("/invoke/setup_password", {
      input: { password: TEST_PASSWORD, passwordConfirmation: `${TEST_PASSWORD}x` },
    });
    assert.equal(refusal.body.ok, false);
    assert.deepEqual(await texts_of(page, ".error-summary h3"), ["パスワードを確認してください"]);
    assert.deepEqual(await texts_of(page, ".error-summary p"), [refusal.body.error.message]);
    assert.equal(await page.inputValue('[data-auth-field="setupPassword"]'), TEST_PASSWORD);
    assert.equal(await page.inputValue('[data-auth-field="setupConfirmation"]'), `${TEST_PASSWORD}x`);
    assert.equal(await screen_title(page), "最初にパスワードを設定してください");
  });

  test("sets the password with Enter and shows the usage notice above the initial-staff screen", async () => {
    const { page } = app;
    await page.fill('[data-auth-field="setupConfirmation"]', TEST_PASSWORD);
    const before = sent.filter((name) => name === "setup_password").length;
    await page.press('[data-auth-field="setupConfirmation"]', "Enter");
    await wait_for_dialog(page, "trial-notice");
    await wait_for_title(page, "最初の職員を登録してください");
    assert.equal(sent.filter((name) => name === "setup_password").length, before + 1);
    assert.deepEqual(await texts_of(page, ".modal button"), ["内容を確認しました"]);
    for (const command of ["list_staff_options", "list_staff_members", "list_users", "list_audit_logs"]) {
      assert.ok(sent.includes(command), `${command} was not sent after the setup`);
    }
  });

  test("keeps the usage notice open on Escape and on a click on the backdrop", async () => {
    const { page } = app;
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    await wait_for_dialog(page, "trial-notice");
  });

  test("tells a failed acknowledgement in the notice itself, in view, and keeps it open", async () => {
    const { page } = app;
    const failure = { code: "TRIAL_NOTICE_ACK_FAILED", message: "確認状態を保存できませんでした。もう一度お試しください。" };
    const stop = await fail_replies(page, "acknowledge_trial_notice", failure);
    try {
      for (const size of [viewport, { width: 800, height: 600 }]) {
        await page.setViewportSize(size);
        await page.getByRole("button", { name: "内容を確認しました" }).click();
        await wait_for_text(page, '.modal [data-outcome="trial-notice-error"]', failure.message);
        const facts = await page.evaluate(() => {
          const dialog = document.querySelector(".modal");
          const inside = (element) => {
            const frame = dialog.getBoundingClientRect();
            const rect = element.getBoundingClientRect();
            return rect.top >= frame.top - 1 && rect.bottom <= frame.bottom + 1 && rect.bottom <= window.innerHeight + 1;
          };
          const error = dialog.querySelector('[data-outcome="trial-notice-error"]');
          return { error: inside(error), focus: dialog.contains(document.activeElement) && inside(document.activeElement) };
        });
        assert.deepEqual(facts, { error: true, focus: true }, `at ${size.width}x${size.height}`);
        assert.equal(await screen_title(page), "最初の職員を登録してください");
      }
    } finally {
      await stop();
      await page.setViewportSize(viewport);
    }
    const info = await app.post("/invoke/get_app_info", "{}");
    assert.equal(info.body.value.trialNoticeAcknowledged, false);
  });

  test("closes the notice once it is acknowledged, staying on the initial-staff screen", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "内容を確認しました" }).click();
    await wait_for_no_dialog(page);
    assert.equal(await screen_title(page), "最初の職員を登録してください");
    const info = await app.post("/invoke/get_app_info", "{}");
    assert.equal(info.body.value.trialNoticeAcknowledged, true);
  });

  test("submits nothing on Enter in the initial-staff form", async () => {
    const { page } = app;
    await page.fill('[data-staff-field="displayName"]', hostile_name);
    await page.press('[data-staff-field="displayName"]', "Enter");
    await page.getByRole("button", { name: "登録して開始" }).waitFor();
    assert.equal(sent.includes("create_initial_staff_member"), false);
    assert.equal(await page.inputValue('[data-staff-field="displayName"]'), hostile_name);
  });

  test("refuses a staff code with kanji before sending anything, keeping the typed name", async () => {
    const { page } = app;
    await page.fill('[data-staff-field="staffCode"]', "山田");
    await page.getByRole("button", { name: "登録して開始" }).click();
    await page.locator(".error-summary").waitFor();
    assert.deepEqual(await texts_of(page, ".error-summary h3"), ["職員情報を確認してください"]);
    assert.deepEqual(await texts_of(page, ".error-summary li"), [
      "職員コードは半角英数字、ハイフン、アンダースコアで入力してください。",
    ]);
    assert.equal(sent.includes("create_initial_staff_member"), false);
    assert.equal(await page.inputValue('[data-staff-field="displayName"]'), hostile_name);
  });

  test("registers the first staff member and goes to the home view with the setup guide", async () => {
    const { page } = app;
    await page.fill('[data-staff-field="staffCode"]', "");
    await page.getByRole("button", { name: "登録して開始" }).click();
    await wait_for_dialog(page, "setup-guide");
    await wait_for_view(page, "ホーム");
    assert.deepEqual(await texts_of(page, ".toast"), ["最初の職員を登録しました。"]);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), [hostile_name]);
    assert.deepEqual(await texts_of(page, ".operator-button"), ["職員変更"]);
    assert.deepEqual(await texts_of(page, ".main-nav .is-active"), ["ホーム"]);
    assert.deepEqual(await texts_of(page, ".modal .plain-list li"), [
      "必要な職員を職員管理で追加する",
      "利用者管理で利用者を登録する",
      "必要なら試作用メニューからサンプルデータを利用する",
      "バックアップを作成する",
      "WindowsのBitLockerまたはデバイス暗号化を確認する",
    ]);
    const state = await app.post("/invoke/get_auth_state", "{}");
    assert.equal(state.body.value.currentOperator.staffNameSnapshot, hostile_name);
  });

  test("stores the guide as seen with あとで行う", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "あとで行う" }).click();
    await wait_for_no_dialog(page);
    const stored = await page.evaluate(() => localStorage.getItem("torva-nelis-quamo-setup-guide:1.0.0"));
    assert.equal(stored, "acknowledged");
    assert.equal(await view_label(page), "ホーム");
  });

  test("shows the hostile name as text in the operator dialog too", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "職員変更" }).click();
    await wait_for_dialog(page, "operator");
    const chosen = await page.$eval('[data-operator-select="true"]', (select) => ({
      text: select.selectedOptions[0].textContent,
      count: select.options.length,
    }));
    assert.deepEqual(chosen, { text: hostile_name, count: 2 });
    await page.getByRole("button", { name: "キャンセル" }).click();
    await wait_for_no_dialog(page);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), [hostile_name]);
  });

  test("goes straight to the shell when the page is reloaded while unlocked", async () => {
    const { page } = app;
    await page.reload();
    await wait_for_view(page, "ホーム");
    await wait_for_text(page, ".operator-status strong", hostile_name);
    assert.equal(await page.locator(".modal-backdrop").count(), 0);
  });

  test("shows a hostile label read back from an archive button as text", async () => {
    const { page } = app;
    // An archive preview button carries its label in the markup, as the views' buttons do.
    // It is clicked at once: the page draws in place, and its next drawing removes what
    // its own markup does not have.
    await page.$eval(
      "main",
      (main, label) => {
        const button = document.createElement("button");
        button.type = "button";
        button.id = "archive-probe";
        button.setAttribute("data-archive", label);
        button.textContent = "無効化の確認";
        main.append(button);
        button.click();
      },
      hostile_name,
    );
    await wait_for_dialog(page, "archive");
    assert.deepEqual(await texts_of(page, ".modal-target"), [`対象: ${hostile_name}`]);
    assert.equal(await page.locator("[data-archive-reason]").count(), 0);
    await page.getByRole("button", { name: "無効にする" }).click();
    await wait_for_no_dialog(page);
    assert.deepEqual(await texts_of(page, ".toast"), [
      "無効にしました、という仮メッセージです。実際のデータは変更していません。",
    ]);
  });

  test("never ran the hostile markup and left no page errors", async () => {
    assert.equal(await app.page.evaluate(() => window.__tv_ran), undefined);
    assert.equal(await app.page.locator("#app img").count(), 0);
    assert.deepEqual(app.page_errors, []);
  });
});
