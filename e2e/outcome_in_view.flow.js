// Every action's own outcome where the eye is, in Chromium against the test host, at
// 960x720 and 800x600: one table of actions, each pressed after an earlier success in
// the same view left an older box standing (a CSV export cancelled after an export, a
// record with errors after a record saved, a backup made after a restore, an empty
// password change after the automatic lock's save). The box the page's table of outcome
// boxes (src/shared/outcome_boxes.js) names for the action is the one shown, wholly
// inside the window and above a form's save bar, and the pressed button stays in view
// with it where both fit.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { use_app, viewport } from "./harness.js";
import { next_frames, settle, track_requests } from "./held_replies.js";
import {
  answer_dialogs,
  fill_record_form,
  must_invoke,
  nav_button,
  open_from_settings,
  page_today,
  record_input,
  set_up_home,
  user_input,
  wait_for_dialog,
  wait_for_text,
  wait_for_title,
} from "./steps.js";
import { OUTCOME_BOXES, outcome_boxes } from "../src/shared/outcome_boxes.js";

const app = use_app();

const SIZES = [viewport, { width: 800, height: 600 }];

let folder;
let tracker;
const ids = { staff: 0, user: 0 };
let today = "";
let backup_file = "";

// The press of the button of `action` in the view: as a person does, the window goes
// down to it first (Playwright's click scrolls it into view), then the page is let
// settle with its replies.
async function press(page, action) {
  await page.locator(`main [data-action="${action}"]`).click();
  await settle(page, tracker);
}

// Where the outcome of `action` stands: the first of its boxes in the page, its name,
// its box and the free part of the window (above a save bar), and the pressed button's
// box; null without any of its boxes.
function outcome_facts(page, action) {
  return page.evaluate(
    ([selectors, pressed]) => {
      const box = selectors.map((css) => document.querySelector(`main ${css}, body > #app > div > ${css}`)).find(Boolean);
      if (!box) return null;
      const bar = document.querySelector(".form-actions");
      const free = bar ? Math.min(window.innerHeight, bar.getBoundingClientRect().top) : window.innerHeight;
      const rect = box.getBoundingClientRect();
      const button = document.querySelector(`main [data-action="${pressed}"]`);
      const control = button && !button.closest(".form-actions") ? button.getBoundingClientRect() : null;
      const active = document.activeElement;
      const focus = active && active !== document.body ? active.getBoundingClientRect() : null;
      return {
        name: box.getAttribute("data-outcome"),
        text: box.textContent.trim(),
        top: rect.top,
        bottom: rect.bottom,
        free,
        control: control ? { top: control.top, bottom: control.bottom } : null,
        focus: focus ? { top: focus.top, bottom: focus.bottom, on: active.getAttribute("data-action") ?? active.getAttribute("data-outcome") } : null,
      };
    },
    [outcome_boxes(action), action],
  );
}

// The actions, each after an earlier success in its view: `start` opens the view and
// makes the earlier success, `act` presses the action, `box` is its outcome box by the
// page's table, `text` what it shows.
const CASES = [
  {
    name: "a CSV export cancelled after an export",
    action: "export-csv",
    box: "csv-count",
    text: /CSV出力をキャンセルしました。/,
    start: async (page) => {
      await nav_button(page, "CSV出力").click();
      await wait_for_title(page, "CSV出力");
      await settle(page, tracker);
      await answer_dialogs(app, [{ path: path.join(folder, `${Date.now()}.csv`) }]);
      await press(page, "export-csv");
      await wait_for_text(page, ".toast", "CSVを出力しました。");
    },
    act: async (page) => {
      await answer_dialogs(app, [null]);
      await press(page, "export-csv");
    },
  },
  {
    name: "a record with errors after a record saved",
    action: "save-record-new",
    box: "record-errors",
    text: /利用者を選択してください。/,
    start: async (page) => {
      await nav_button(page, "新規記録").click();
      await wait_for_title(page, "支援記録登録");
      await fill_record_form(page, record_input(ids.user, ids.staff, today, { workContent: `作業 ${Date.now()}` }));
      await press(page, "save-record-new");
      await wait_for_text(page, ".toast", "支援記録を保存しました。");
    },
    act: (page) => press(page, "save-record-new"),
    // The next Tab goes on to the save bar's next button; the list stays where it is.
    tab_keeps_box: true,
  },
  {
    name: "a backup made after a restore",
    action: "create-backup",
    box: "backup-message",
    text: /^バックアップを作成しました。/,
    start: async (page) => {
      const file = path.join(folder, `restore-${Date.now()}.tvb`);
      await answer_dialogs(app, [{ path: file }]);
      await must_invoke(app, "create_backup");
      await open_from_settings(page, "バックアップと復元");
      await settle(page, tracker);
      await answer_dialogs(app, [{ path: file }]);
      await press(page, "inspect-backup");
      await wait_for_dialog(page, "restore-backup");
      await page.locator('.modal [data-action="confirm-restore-backup"]').click();
      await wait_for_text(page, ".toast", "バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。");
      await settle(page, tracker);
    },
    act: async (page) => {
      await answer_dialogs(app, [{ path: path.join(folder, `made-${Date.now()}.tvb`) }]);
      await press(page, "create-backup");
    },
  },
  {
    name: "a restore after a backup made",
    action: "confirm-restore-backup",
    box: "notice",
    text: /^バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。$/,
    start: async (page) => {
      await open_from_settings(page, "バックアップと復元");
      await settle(page, tracker);
      backup_file = path.join(folder, `before-${Date.now()}.tvb`);
      await answer_dialogs(app, [{ path: backup_file }]);
      await press(page, "create-backup");
      await wait_for_text(page, '[data-outcome="backup-message"]', `バックアップを作成しました。ファイル名: ${path.basename(backup_file)}`);
    },
    act: async (page) => {
      await answer_dialogs(app, [{ path: backup_file }]);
      await press(page, "inspect-backup");
      await wait_for_dialog(page, "restore-backup");
      await page.locator('.modal [data-action="confirm-restore-backup"]').press("Enter");
      await settle(page, tracker);
    },
  },
  {
    name: "the automatic lock's save after another",
    action: "save-auto-lock",
    box: "auth-message",
    text: /^自動ロック時間を保存しました。$/,
    start: async (page) => {
      await open_from_settings(page, "パスワードと自動ロック");
      await press(page, "save-auto-lock");
      await wait_for_text(page, "main .mock-status strong", "自動ロック時間を保存しました。");
    },
    act: (page) => press(page, "save-auto-lock"),
  },
  {
    name: "an empty password change after the automatic lock's save",
    action: "save-password-change",
    box: "password-change-errors",
    text: /現在のパスワードを入力してください。/,
    start: async (page) => {
      await open_from_settings(page, "パスワードと自動ロック");
      await press(page, "save-auto-lock");
      await wait_for_text(page, "main .mock-status strong", "自動ロック時間を保存しました。");
    },
    act: (page) => press(page, "save-password-change"),
  },
];

describe("every action's own outcome in view", () => {
  before(async () => {
    folder = await mkdtemp(path.join(tmpdir(), "torvanelis-outcome-"));
    const staff = await set_up_home(app, ["職員A"]);
    ids.staff = staff[0].id;
    ids.user = (await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者A" }) })).id;
    today = await page_today(app.page);
    await must_invoke(app, "create_support_record", { input: record_input(ids.user, ids.staff, today) });
    tracker = track_requests(app.page);
    await app.page.reload();
    await wait_for_text(app.page, ".operator-status strong", "職員A");
    await settle(app.page, tracker);
  });

  after(async () => {
    await app.page.setViewportSize(viewport);
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  for (const size of SIZES) {
    for (const one of CASES) {
      test(`${one.name}, at ${size.width}x${size.height}: its own box whole above the save bar`, async () => {
        const { page } = app;
        await page.setViewportSize(size);
        assert.ok(OUTCOME_BOXES[one.action].boxes.includes(one.box), `${one.action} names no ${one.box}`);
        await one.start(page);
        await one.act(page);
        // The outcome is drawn, and brought into view, in the drawing that shows its text.
        await page.waitForFunction(
          ([css, pattern]) => new RegExp(pattern).test(document.querySelector(css)?.textContent ?? ""),
          [`[data-outcome="${one.box}"]`, one.text.source],
        );
        await next_frames(page);
        const facts = await outcome_facts(page, one.action);
        assert.ok(facts, `${one.action}: none of its boxes stands`);
        assert.equal(facts.name, one.box, `${one.action} showed ${facts.name}: ${facts.text}`);
        assert.match(facts.text, one.text);
        const where = JSON.stringify(facts);
        assert.ok(facts.top >= -1 && facts.bottom <= facts.free + 1, `${one.action}: the box is not whole in view ${where}`);
        // The focus stays on something the person can see: the pressed button, or the
        // box where the two did not both fit.
        assert.ok(facts.focus, `${one.action}: the focus is on nothing ${where}`);
        assert.ok(facts.focus.top >= -1 && facts.focus.bottom <= size.height + 1, `${one.action}: the focus is out of sight ${where}`);
        const both_fit = facts.control && Math.max(facts.bottom, facts.control.bottom) - Math.min(facts.top, facts.control.top) <= facts.free;
        if (both_fit) {
          assert.ok(
            facts.control.top >= -1 && facts.control.bottom <= facts.free + 1,
            `${one.action}: the pressed button went out of view ${where}`,
          );
        }
        if (one.tab_keeps_box) {
          await page.keyboard.press("Tab");
          await next_frames(page);
          const tabbed = await outcome_facts(page, one.action);
          assert.ok(tabbed.top >= -1 && tabbed.bottom <= tabbed.free + 1, `${one.action}: a Tab took the box out of view ${JSON.stringify(tabbed)}`);
        }
      });
    }
  }

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
