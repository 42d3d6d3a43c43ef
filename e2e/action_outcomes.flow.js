// Every action ends where the person sees it, and the screen shows only what the page
// holds, in Chromium against the test host with replies held back: a field clicked into
// while a record is created shows the fresh form after the reply; a save, an export, a
// backup, a restore answered after a lock or after the person moved on tells its
// outcome (in its view, else as the toast) and a save completes as if no lock came; an
// archive refused after the person moved on is told; a CSV count and the application
// information dropped by a lock are read again after the unlock; a press that ends in
// the same error summary again brings it into view and draws it anew.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  fill_record_form,
  fresh_home,
  open_from_settings,
  page_today,
  record_input,
  user_input,
  TEST_PASSWORD,
  dismiss_setup_guide_for_good,
  must_invoke,
  nav_button,
  set_up_through_commands,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  view_label,
  wait_for_title,
  wait_for_view,
  unlock,
  answer_dialogs,
} from "./steps.js";
import { compose, confirm_composition, hold_replies, is_marked_node, mark_node, settle, track_requests } from "./held_replies.js";

const app = use_app();

const ids = { staffA: 0, userA: 0 };
let tracker;
let today;
let folder;

const OPERATOR_REQUIRED_TEXT = "重要な操作の前に、現在の操作職員を選択してください。";
const OTHER_PASSWORD = "tv-page-test-other";

// Locks the page from the header.
async function lock(page) {
  await page.getByRole("button", { name: "ロックする" }).click();
  await wait_for_title(page, "パスワードを入力してください");
}

// The idle lock, which fires whatever dialog is open: the header's lock button clicked
// without pointing at it (a dialog's backdrop lies above it).
async function idle_lock(page) {
  await page.locator('[data-action="manual-lock"]').dispatchEvent("click");
  await wait_for_title(page, "パスワードを入力してください");
}

// Unlocks, up to the operator choice that every unlock offers (left open).
async function unlock_to_operator_choice(page) {
  await unlock(page);
  await wait_for_dialog(page, "operator");
  await settle(page, tracker);
}

// Chooses staff member A in the operator dialog.
async function choose_operator(page) {
  await page.selectOption('[data-operator-select="true"]', String(ids.staffA));
  await page.getByRole("button", { name: "選択する" }).click();
  await wait_for_no_dialog(page);
  await settle(page, tracker);
}

// The toast's text, or null without one.
async function toast(page) {
  return (await page.locator(".toast").count()) ? (await page.locator(".toast").textContent()).trim() : null;
}

// True when the whole of the first element matching `selector` lies in the viewport
// (to the pixel: scrolling lands on fractions of one).
function wholly_in_view(page, selector) {
  return page.evaluate((css) => {
    const rect = document.querySelector(css).getBoundingClientRect();
    return rect.top > -1 && rect.bottom < window.innerHeight + 1;
  }, selector);
}

// A plain record of user A by staff member A, today, with `changes` over it.
function form_input(changes) {
  return record_input(ids.userA, ids.staffA, today, changes);
}

// Saves the new-record form shown and reads back the record it created. The panel of
// the save before stays drawn until the next frame, so the save's requests are waited
// for before the panel is looked at.
async function save_and_read_back(page) {
  await page.getByRole("button", { name: "保存する" }).click();
  await settle(page, tracker);
  await wait_for_text(page, ".mock-status strong", "保存しました");
  const filters = { month: null, recordDate: null, userId: null, attendanceCode: null };
  const listed = await must_invoke(app, "list_support_records", { filters });
  const newest = listed.reduce((a, b) => (a.id > b.id ? a : b));
  return must_invoke(app, "get_support_record", { id: newest.id });
}

// The press of the button labelled `name`.
function press(name) {
  return (page) => page.getByRole("button", { name, exact: true }).click();
}

// Goes to the home view.
async function go_home(page) {
  await nav_button(page, "ホーム").click();
  await wait_for_view(page, "ホーム");
}

// Starts with `start` a request of `command` whose reply is held back, does `meanwhile`
// once it was sent, then lets the reply through and waits until the page handled it.
async function answered_after(page, command, start, meanwhile) {
  const held = await hold_replies(page, command);
  try {
    await start(page);
    await held.arrived(1);
    await meanwhile(page);
    await held.release(0);
    await settle(page, tracker);
  } finally {
    await held.stop();
  }
}

// Opens the CSV view (it counts the records of the current month at once).
async function open_csv(page) {
  await nav_button(page, "CSV出力").click();
  await wait_for_title(page, "CSV出力");
}

// How many records of the current month the back end exports.
function month_count() {
  const filters = { month: today.slice(0, 7), recordDate: null, userId: null, attendanceCode: null };
  return must_invoke(app, "count_support_records_for_export", { filters });
}

describe("action outcomes", () => {
  before(async () => {
    const staff = await set_up_through_commands(app, ["職員A"]);
    ids.staffA = staff[0].id;
    ids.userA = (await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者A" }) })).id;
    today = await page_today(app.page);
    await must_invoke(app, "create_support_record", {
      input: record_input(ids.userA, ids.staffA, today, { workContent: "今月の記録" }),
    });
    folder = await mkdtemp(path.join(tmpdir(), "torvanelis-outcomes-"));
    await dismiss_setup_guide_for_good(app.page);
    tracker = track_requests(app.page);
  });

  after(async () => {
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  beforeEach(() => fresh_home(app, tracker, ids.staffA, "職員A"));

  test("a field clicked into while a record is created shows the fresh form after the reply", async () => {
    const { page } = app;
    await nav_button(page, "新規記録").click();
    await wait_for_title(page, "支援記録登録");
    await fill_record_form(page, form_input({ workContent: "一件目の作業", personWords: "一件目の発言" }));
    await answered_after(page, "create_support_record", press("保存する"), (shown) =>
      shown.locator('[data-record-field="personWords"]').click({ force: true }),
    );
    await wait_for_text(page, ".mock-status strong", "保存しました");
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.recordField), "personWords");
    assert.equal(await page.inputValue('[data-record-field="personWords"]'), "");
    assert.equal(await page.inputValue('[data-record-field="workContent"]'), "");
    // What the field shows is what the next save sends.
    await page.keyboard.type("二件目の発言");
    await fill_record_form(page, form_input({ workContent: "二件目の作業" }));
    const second = await save_and_read_back(page);
    assert.deepEqual([second.personWords, second.workContent], ["二件目の発言", "二件目の作業"]);
  });

  test("a composition running in a field while a record is created ends with the fresh form's value", async () => {
    const { page } = app;
    await nav_button(page, "新規記録").click();
    await wait_for_title(page, "支援記録登録");
    await fill_record_form(page, form_input({ workContent: "変換中に保存", personWords: "変換前の発言" }));
    const cdp = await page.context().newCDPSession(page);
    try {
      await answered_after(page, "create_support_record", press("保存する"), async (shown) => {
        await shown.locator('[data-record-field="personWords"]').click({ force: true });
        await compose(cdp, "へんかん");
      });
      // The fresh form waits for the composition's end, then shows what the state holds.
      await wait_for_text(page, ".mock-status strong", "保存しました");
      assert.match(await page.inputValue('[data-record-field="personWords"]'), /へんかん/);
      await confirm_composition(cdp, "変換");
      await page.waitForFunction(() => document.querySelector('[data-record-field="personWords"]').value === "");
      await page.keyboard.type("次の発言");
      await fill_record_form(page, form_input({ workContent: "次の作業" }));
      const stored = await save_and_read_back(page);
      assert.deepEqual([stored.personWords, stored.workContent], ["次の発言", "次の作業"]);
    } finally {
      await cdp.detach();
    }
  });

  test("a user save answered during a lock completes as if no lock came: one user, the saved text shown", async () => {
    const { page } = app;
    await nav_button(page, "利用者一覧").click();
    await page.getByRole("button", { name: "新しい利用者を登録" }).click();
    await wait_for_title(page, "利用者登録");
    await page.fill('[data-user-field="displayName"]', "ロック中に登録");
    await answered_after(page, "create_user", press("保存する"), lock);
    await unlock_to_operator_choice(page);
    assert.equal(await toast(page), "利用者を登録しました。");
    await choose_operator(page);
    assert.equal(await page.locator("#screen-title").textContent(), "利用者一覧");
    // Nothing unsaved is left: leaving asks nothing, and the form starts empty.
    await page.getByRole("button", { name: "新しい利用者を登録" }).click();
    await wait_for_title(page, "利用者登録");
    assert.equal(await page.inputValue('[data-user-field="displayName"]'), "");
    const named = (await must_invoke(app, "list_users")).filter((user) => user.displayName === "ロック中に登録");
    assert.equal(named.length, 1);
  });

  test("a CSV export answered after a lock shows its outcome after the unlock, and one answered after leaving shows it as the toast", async () => {
    const { page } = app;
    const count = await month_count();
    await open_csv(page);
    await wait_for_text(page, ".csv-count-panel strong", `出力件数: ${count}件`);
    await answer_dialogs(app, [{ path: path.join(folder, "locked.csv") }]);
    await answered_after(page, "export_support_records_csv", press("CSVを出力する"), lock);
    await unlock_to_operator_choice(page);
    await choose_operator(page);
    assert.equal(existsSync(path.join(folder, "locked.csv")), true);
    assert.equal(await page.locator("#screen-title").textContent(), "CSV出力");
    assert.equal(
      (await page.textContent(".csv-count-panel span")).trim(),
      `CSVを出力しました。ファイル名: locked.csv / 出力件数: ${count}件`,
    );

    await answer_dialogs(app, [{ path: path.join(folder, "left.csv") }]);
    await answered_after(page, "export_support_records_csv", press("CSVを出力する"), go_home);
    assert.equal(await toast(page), `CSVを出力しました。ファイル名: left.csv / 出力件数: ${count}件`);
  });

  test("a backup created after the person left its view is told as the toast", async () => {
    const { page } = app;
    await open_from_settings(page, "バックアップと復元");
    await answer_dialogs(app, [{ path: path.join(folder, "left.tvb") }]);
    await answered_after(page, "create_backup", press("バックアップを作成"), go_home);
    assert.equal(await toast(page), "バックアップを作成しました。ファイル名: left.tvb");
  });

  // A restore answered after the idle lock: the view is kept, so after the unlock it
  // shows the outcome in its place, or as the toast where its place was emptied.
  const RESTORES = [
    {
      name: "succeeds",
      prepare: async () => {},
      check: async (page) => {
        assert.equal(await toast(page), "バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。");
        assert.match(
          (await page.textContent("main .mock-status strong")).trim(),
          /^復元前の現在データを自動退避しました。ファイル名: トルバネル_before_restore_\d+\.tvb$/,
        );
      },
    },
    {
      name: "is refused without an operator",
      prepare: () => must_invoke(app, "clear_current_operator"),
      // The bulk load after the unlock reads the backup status again, which empties the
      // view's error box: a failure that came during the lock is the toast.
      check: async (page) => {
        assert.equal(await toast(page), OPERATOR_REQUIRED_TEXT);
      },
    },
  ];

  for (const restore of RESTORES) {
    test(`a restore that ${restore.name} after the idle lock shows its outcome after the unlock`, async () => {
      const { page } = app;
      const file = path.join(folder, `restore-${restore.name.length}.tvb`);
      await answer_dialogs(app, [{ path: file }]);
      await must_invoke(app, "create_backup");
      await open_from_settings(page, "バックアップと復元");
      await answer_dialogs(app, [{ path: file }]);
      await page.getByRole("button", { name: "バックアップファイルを選択" }).click();
      await wait_for_dialog(page, "restore-backup");
      await restore.prepare();
      await answered_after(page, "restore_backup", press("復元する"), idle_lock);
      await unlock_to_operator_choice(page);
      assert.equal(await page.locator("#screen-title").textContent(), "バックアップと復元");
      await restore.check(page);
    });
  }

  test("an archive refused after the person moved on is told as the toast", async () => {
    const { page } = app;
    const doomed = await must_invoke(app, "create_support_record", {
      input: record_input(ids.userA, ids.staffA, today, { workContent: "二度無効にする記録" }),
    });
    await nav_button(page, "記録一覧").click();
    await page.getByRole("button", { name: "検索する" }).click();
    await page.locator(`[data-record-archive="${doomed.id}"]`).click();
    await wait_for_dialog(page, "archive");
    await page.fill("[data-archive-reason]", "重複のため");
    // Archived meanwhile elsewhere: the page's archive is refused.
    await must_invoke(app, "archive_support_record", { id: doomed.id, reason: "先に無効化" });
    const refusal = (await app.invoke("archive_support_record", { id: doomed.id, reason: "確認" })).error;
    await answered_after(page, "archive_support_record", press("無効にする"), go_home);
    assert.equal(await toast(page), refusal.message);
    assert.equal(await view_label(page), "ホーム");
  });

  test("a CSV count answered after a lock is counted again after the unlock, its buttons usable", async () => {
    const { page } = app;
    await answered_after(page, "count_support_records_for_export", open_csv, lock);
    await unlock_to_operator_choice(page);
    await choose_operator(page);
    await wait_for_text(page, ".csv-count-panel span", `${await month_count()}件の支援記録を出力します。`);
    for (const name of ["出力件数を確認", "CSVを出力する", "条件をクリア"]) {
      assert.equal(await page.getByRole("button", { name }).isDisabled(), false, `${name} stays disabled`);
    }
  });

  test("the application information dropped by a lock is read again after the unlock", async () => {
    const { page } = app;
    // The page changes the password back to the test password.
    await must_invoke(app, "change_password", {
      input: { currentPassword: TEST_PASSWORD, newPassword: OTHER_PASSWORD, newPasswordConfirmation: OTHER_PASSWORD },
    });
    await open_from_settings(page, "パスワードと自動ロック");
    await page.fill('[data-auth-field="currentPassword"]', OTHER_PASSWORD);
    await page.fill('[data-auth-field="newPassword"]', TEST_PASSWORD);
    await page.fill('[data-auth-field="newPasswordConfirmation"]', TEST_PASSWORD);
    await answered_after(page, "get_app_info", press("パスワードを変更する"), lock);
    await unlock_to_operator_choice(page);
    await choose_operator(page);
    await go_home(page);
    await wait_for_text(page, ".db-status-panel .sample-label", "トルバネル 1.0.0");
    assert.equal(await page.locator(".db-status-panel .sample-label", { hasText: "確認中" }).count(), 0);
  });

  // Presses that end in the same error box as before, far below it.
  const REPEATED_ERRORS = [
    {
      name: "the record form's summary",
      open: async (page) => {
        await nav_button(page, "新規記録").click();
        await wait_for_title(page, "支援記録登録");
      },
      press: (page) => page.getByRole("button", { name: "保存する" }).click(),
      box: "main .error-summary",
    },
    {
      name: "the automatic lock's message at the top of its view",
      open: (page) => open_from_settings(page, "パスワードと自動ロック"),
      press: press("自動ロック時間を保存"),
      box: "main .mock-status",
    },
  ];

  for (const repeated of REPEATED_ERRORS) {
    test(`${repeated.name} shown again with the same text comes into view`, async () => {
      const { page } = app;
      await repeated.open(page);
      await repeated.press(page);
      await page.locator(repeated.box).waitFor();
      const first = await page.textContent(repeated.box);
      for (let round = 0; round < 2; round += 1) {
        await mark_node(page, repeated.box, "outcome");
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await repeated.press(page);
        await settle(page, tracker);
        assert.equal(await page.textContent(repeated.box), first);
        assert.equal(await wholly_in_view(page, repeated.box), true, `round ${round}: the box is out of view`);
        // The same outcome again is a new node, which a live region announces again.
        assert.equal(await is_marked_node(page, repeated.box, "outcome"), false, `round ${round}: the box was not drawn anew`);
      }
    });
  }

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
