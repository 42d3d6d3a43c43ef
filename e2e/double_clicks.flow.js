// Double clicks, in Chromium against the test host: a button that invokes a command
// sends it once however often it is clicked while the command runs. Each reply is held
// back until both clicks are in, so the second click always meets a running command:
// saving the auto-lock minutes, choosing the operator, choosing a backup file (one
// native dialog) and locking.
import assert from "node:assert/strict";
import { before, beforeEach, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  fresh_home,
  open_from_settings,
  dismiss_setup_guide_for_good,
  record_commands,
  set_up_through_commands,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
} from "./steps.js";
import { hold_replies, next_frames, settle, track_requests } from "./held_replies.js";

const app = use_app();

let tracker;
let staff = [];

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

  beforeEach(() => fresh_home(app, tracker, staff[0].id, "職員A"));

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
