// Order and view, in Chromium against the test host: the blocks of a view stand in the
// order of its markup after a switch between two views that share a panel; a control
// reached by Shift+Tab through the record form stands in the window with its label; a
// dialog opened after a reply (the double-entry question) gives the focus back to the
// button that asked; the unlock screen focuses its password field after a manual lock;
// and the wheel over an open dialog scrolls nothing behind it.
import assert from "node:assert/strict";
import { before, beforeEach, describe, test } from "node:test";
import { use_app, viewport } from "./harness.js";
import {
  dismiss_setup_guide_for_good,
  fill_record_form,
  fresh_home,
  must_invoke,
  nav_button,
  page_today,
  record_input,
  set_up_through_commands,
  user_input,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_title,
} from "./steps.js";
import { next_frames, settle, track_requests } from "./held_replies.js";

const app = use_app();

const ids = { staff: 0, user: 0 };
let tracker;
let today;

// The blocks of the current view, top to bottom: each its first class (or tag) and the
// heading it carries, if any.
function view_blocks(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("main.main-content > *")].map((block) => {
      const kind = block.classList[0] ?? block.localName;
      const heading = block.querySelector("h3")?.textContent.trim();
      return heading ? `${kind}: ${heading}` : kind;
    }),
  );
}

// The window's sizes the cases run at.
const SIZES = [viewport, { width: 800, height: 600 }];

describe("order and view", () => {
  before(async () => {
    const staff = await set_up_through_commands(app, ["佐藤 主任"]);
    ids.staff = staff[0].id;
    ids.user = (await must_invoke(app, "create_user", { input: user_input({ displayName: "山本 太郎" }) })).id;
    today = await page_today(app.page);
    await dismiss_setup_guide_for_good(app.page);
    tracker = track_requests(app.page);
  });

  beforeEach(async () => {
    await app.page.setViewportSize(viewport);
    await fresh_home(app, tracker, ids.staff, "佐藤 主任");
  });

  test("the settings hub and the test menu keep their markup's order after each switch", async () => {
    const { page } = app;
    const hub = [
      "screen-heading",
      "h2",
      "subtext",
      "button-row",
      "action-grid",
      "db-status-panel: アプリ情報",
      "panel: 端末暗号化の確認",
      "panel: 現在未実装の機能",
    ];
    const menu = [
      "screen-heading",
      "h2",
      "subtext",
      "button-row",
      "test-menu",
      "panel: サンプルデータの状態",
      "db-status-panel: データベース状態（開発確認用）",
      "db-status-panel: アプリ情報",
    ];
    await nav_button(page, "管理・設定").click();
    await wait_for_title(page, "管理・設定");
    await settle(page, tracker);
    for (let round = 0; round < 2; round += 1) {
      await page.locator(".action-card", { hasText: "試作用メニュー" }).click();
      await wait_for_title(page, "試作用メニュー");
      await settle(page, tracker);
      assert.deepEqual(await view_blocks(page), menu, "試作用メニュー after 管理・設定");
      await page.getByRole("button", { name: "管理・設定へ戻る" }).click();
      await wait_for_title(page, "管理・設定");
      await settle(page, tracker);
      assert.deepEqual(await view_blocks(page), hub, "管理・設定 after 試作用メニュー");
    }
  });

  for (const size of SIZES) {
    test(`Shift+Tab through the record form at ${size.width}x${size.height} shows every control's top and label`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      await nav_button(page, "新規記録").click();
      await wait_for_title(page, "支援記録登録");
      // From the save button at the bottom of the form, backwards to its first field.
      await page.locator('.form-actions [data-action="save-record-new"]').focus();
      await next_frames(page);
      const seen = [];
      for (let press = 0; press < 40; press += 1) {
        await page.keyboard.press("Shift+Tab");
        await next_frames(page);
        const where = await page.evaluate(() => {
          const control = document.activeElement;
          if (!control || !control.closest("form, .stacked-form")) return null;
          const field = control.closest(".field");
          const label = field?.querySelector(".field-label");
          const bar = document.querySelector(".form-actions").getBoundingClientRect();
          const box = control.getBoundingClientRect();
          return {
            name: control.dataset.recordField ?? control.textContent.trim(),
            top: box.top,
            bottom: box.bottom,
            label_top: label ? label.getBoundingClientRect().top : box.top,
            bar_top: bar.top,
          };
        });
        if (where === null) break;
        seen.push(where.name);
        assert.ok(where.label_top >= 0, `${where.name}: its label begins ${where.label_top}px from the window's top`);
        assert.ok(where.top >= 0, `${where.name}: its top stands at ${where.top}px`);
        assert.ok(where.bottom <= where.bar_top, `${where.name}: its bottom ${where.bottom}px lies under the save bar`);
      }
      for (const field of ["recordDate", "userId", "staffId", "workContent", "personWords", "nextNote"]) {
        assert.ok(seen.includes(field), `Shift+Tab reached ${field} (it reached ${seen.join(", ")})`);
      }
    });
  }

  test("after 戻って確認する of the double-entry question the focus is back on 保存する", async () => {
    const { page } = app;
    const input = record_input(ids.user, ids.staff, today, { workContent: "二重登録の確認" });
    await must_invoke(app, "create_support_record", { input });
    await nav_button(page, "新規記録").click();
    await wait_for_title(page, "支援記録登録");
    await fill_record_form(page, input);
    const save = page.locator('[data-action="save-record-new"]');
    await save.focus();
    await page.keyboard.press("Enter");
    await wait_for_dialog(page, "duplicate");
    await page.locator(".modal").getByRole("button", { name: "戻って確認する" }).focus();
    await page.keyboard.press("Enter");
    await wait_for_no_dialog(page);
    await next_frames(page);
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.action ?? null), "save-record-new");
    // The next Tab goes on from the save button, not from the top of the form.
    await page.keyboard.press("Shift+Tab");
    assert.notEqual(await page.evaluate(() => document.activeElement?.dataset.recordField ?? null), "recordDate");
  });

  test("after a manual lock the unlock screen's password field has the focus", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "ロックする" }).click();
    await wait_for_title(page, "パスワードを入力してください");
    await next_frames(page);
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.authField ?? null), "unlockPassword");
  });

  for (const size of SIZES) {
    test(`the wheel over an open dialog at ${size.width}x${size.height} scrolls nothing behind it`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      await nav_button(page, "管理・設定").click();
      await wait_for_title(page, "管理・設定");
      await page.locator(".action-card", { hasText: "試作用メニュー" }).click();
      await wait_for_title(page, "試作用メニュー");
      await page.evaluate(() => window.scrollTo(0, 120));
      const before_dialog = await page.evaluate(() => window.scrollY);
      await page.getByRole("button", { name: "二重登録警告を確認" }).click();
      await wait_for_dialog(page, "duplicate");
      // Over the backdrop beside the dialog, then over the dialog itself.
      await page.mouse.move(10, size.height / 2);
      await page.mouse.wheel(0, 400);
      const box = await page.locator(".modal").boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel(0, 400);
      await next_frames(page);
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => window.scrollY), before_dialog);
      await page.locator(".modal").getByRole("button", { name: "戻って確認する" }).click();
      await wait_for_no_dialog(page);
    });
  }
});
