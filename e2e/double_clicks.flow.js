// Double clicks, in Chromium against the test host: a button that invokes a command
// sends it once however often it is clicked while the command runs. Each reply is held
// back until both clicks are in, so the second click always meets a running command:
// saving the auto-lock minutes, choosing the operator, choosing a backup file (one
// native dialog) and locking.
import assert from "node:assert/strict";
import { before, beforeEach, describe, test } from "node:test";
import { use_app } from "./harness.js";
import { hold_replies, next_frames, settle, track_requests } from "./held_replies.js";
import {
  TEST_PASSWORD,
  dismiss_setup_guide_for_good,
  must_invoke,
  nav_button,
  record_commands,
  set_up_through_commands,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
} from "./steps.js";

const app = use_app();

let tracker;
let staff = [];

// Opens a view of the settings hub by its card.
async function open_from_settings(page, card_title) {
  await nav_button(page, "管理・設定").click();
  await wait_for_title(page, "管理・設定");
  await page.locator(".action-card", { hasText: card_title }).click();
  await wait_for_title(page, card_title);
}

// Each case: the command, how to reach its button, the button, and what shows that the
// one command was carried out.
const DOUBLE_CLICKS = [
  {
    command: "set_auto_lock_minutes",
    reach: async (page) => {
      await open_from_settings(page, "パスワードと自動ロック");
      await page.selectOption('[data-auth-field="autoLockMinutes"]', "30");
    },
    button: '[data-action="save-auto-lock"]',
    done: (page) => wait_for_text(page, ".mock-status strong, .toast, .panel strong", "自動ロック時間を保存しました。"),
  },
  {
    command: "set_current_operator",
    reach: async (page) => {
      await page.getByRole("button", { name: "職員変更" }).click();
      await wait_for_dialog(page, "operator");
      const member_b = staff.find((member) => member.displayName === "職員B");
      await page.selectOption('[data-operator-select="true"]', String(member_b.id));
    },
    button: '.modal [data-action="confirm-operator"]',
    done: async (page) => {
      await wait_for_no_dialog(page);
      await wait_for_text(page, ".operator-status strong", "職員B");
    },
  },
  {
    command: "inspect_backup",
    reach: async (page) => {
      await open_from_settings(page, "バックアップと復元");
      // Two dismissals queued: a second dialog would take the second one.
      assert.equal((await app.post("/dialog/answers", [null, null])).status, 200);
    },
    button: '[data-action="inspect-backup"]',
    done: (page) => wait_for_text(page, ".mock-status strong", "復元するバックアップの選択をキャンセルしました。"),
  },
  {
    command: "lock_app",
    reach: async () => {},
    button: '[data-action="manual-lock"]',
    done: (page) => wait_for_title(page, "パスワードを入力してください"),
  },
];

describe("double clicks", () => {
  before(async () => {
    staff = await set_up_through_commands(app, ["職員A", "職員B"]);
    await dismiss_setup_guide_for_good(app.page);
    // A window tall enough that no button needs scrolling to: a drawing that scrolls to
    // the top must not move the button away from under the second click.
    await app.page.setViewportSize({ width: 960, height: 1600 });
    tracker = track_requests(app.page);
  });

  // Every case starts from the home view of a freshly loaded page, 職員A chosen.
  beforeEach(async () => {
    if (!(await must_invoke(app, "get_auth_state")).authenticated) {
      await must_invoke(app, "unlock_app", { password: TEST_PASSWORD });
    }
    await must_invoke(app, "set_current_operator", { staffId: staff[0].id });
    await app.page.reload();
    await wait_for_text(app.page, ".operator-status strong", "職員A");
    await settle(app.page, tracker);
  });

  for (const { command, reach, button, done } of DOUBLE_CLICKS) {
    test(`a double click sends ${command} once`, async () => {
      const { page } = app;
      await reach(page);
      const dialogs_before = (await app.get("/dialog/calls")).body.length;
      const sent = record_commands(page);
      const held = await hold_replies(page, command);
      try {
        await page.locator(button).dblclick();
        await held.arrived(1);
        await next_frames(page);
        await held.release_all();
        await done(page);
        await settle(page, tracker);
        await held.release_all();
        await settle(page, tracker);
        assert.equal(sent.filter((name) => name === command).length, 1, sent.join(", "));
      } finally {
        await held.stop();
      }
      if (command === "inspect_backup") {
        assert.equal((await app.get("/dialog/calls")).body.length, dialogs_before + 1);
      }
    });
  }

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
