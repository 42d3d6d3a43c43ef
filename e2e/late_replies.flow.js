// Replies that arrive after the user has moved on, in Chromium against the test host,
// each held back in the browser until the test lets it go: an entry opened for editing
// whose reply comes after the new-entry form was opened (the form stays empty and the
// saved entry carries none of the other entry's hidden fields), edit forms that take
// no typing while their entry loads, an archive and a save whose reply comes after a
// new form was started (no change of view, the form and its unsaved mark stay, and the
// outcome is told in the toast), a backup
// inspection and an audit entry answered after a lock (no dialog after the unlock), a
// password change answered after the person left its view (the form emptied all the
// same), and two CSV counts answered in the reverse order (the newer one stands).
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  TEST_PASSWORD,
  fresh_home,
  open_from_settings,
  page_today,
  record_input,
  staff_input,
  user_input,
  dismiss_setup_guide_for_good,
  must_invoke,
  set_up_through_commands,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
  unlock,
  row_with,
} from "./steps.js";
import { hold_replies, settle, track_requests } from "./held_replies.js";

const app = use_app();

const ids = { staffA: 0, staffB: 0, userA: 0, record: 0 };
let tracker;
let today;

// The two registers whose edit form loads its entry: how to reach the list, the entry
// opened, the command that reads it, its edit form with a field and what it holds once
// loaded, the new-entry form, and how the saved entry reads.
const REGISTERS = [
  {
    kind: "user",
    open_list: async (page) => {
      await page.click('.main-nav [data-nav="users"]');
      await wait_for_title(page, "利用者一覧");
    },
    opened: "利用者A",
    read: "get_user",
    back: "利用者一覧へ戻る",
    edit_title: "利用者編集",
    typed_field: "kana",
    loaded: "ヤマダ",
    list_title: "利用者一覧",
    new_button: "新しい利用者を登録",
    new_title: "利用者登録",
    field: (name) => `[data-user-field="${name}"]`,
    shown_fields: ["displayName", "kana", "note", "startDate"],
    saved_notice: "利用者を登録しました。",
    stored: async (name) => {
      const listed = (await must_invoke(app, "list_users")).find((user) => user.displayName === name);
      const user = await must_invoke(app, "get_user", { id: listed.id });
      return { realName: user.realName, kana: user.kana, note: user.note, startDate: user.startDate };
    },
    expected: { realName: "", kana: "", note: "", startDate: "" },
  },
  {
    kind: "staff",
    open_list: (page) => open_from_settings(page, "職員管理"),
    opened: "職員B",
    read: "get_staff_member",
    back: "職員管理へ戻る",
    edit_title: "職員編集",
    typed_field: "memo",
    loaded: "夜勤のみ担当",
    list_title: "職員管理",
    new_button: "新しい職員を登録",
    new_title: "職員登録",
    field: (name) => `[data-staff-field="${name}"]`,
    shown_fields: ["displayName", "staffCode", "memo"],
    saved_notice: "職員を登録しました。",
    stored: async (name) => {
      const member = (await must_invoke(app, "list_staff_members")).find((entry) => entry.displayName === name);
      return { memo: member.memo, sortOrder: member.sortOrder, codeTaken: member.staffCode === "S-77" };
    },
    expected: { memo: "", sortOrder: 10, codeTaken: false },
  },
];

describe("replies that come late", () => {
  // The backups go outside the data folder, where nothing the user names is written.
  let outside;
  before(async () => {
    outside = await mkdtemp(path.join(tmpdir(), "torvanelis-late-"));
  });
  after(() => rm(outside, { recursive: true, force: true }));

  before(async () => {
    const staff = await set_up_through_commands(app, ["職員A"]);
    ids.staffA = staff[0].id;
    ids.staffB = (
      await must_invoke(app, "create_staff_member", {
        input: staff_input({ staffCode: "S-77", displayName: "職員B", sortOrder: 3, memo: "夜勤のみ担当" }),
      })
    ).id;
    ids.userA = (
      await must_invoke(app, "create_user", {
        input: user_input({
          displayName: "利用者A",
          realName: "山田 太郎",
          kana: "ヤマダ",
          note: "本人だけのメモ",
          startDate: "2024-04-01",
        }),
      })
    ).id;
    today = await page_today(app.page);
    ids.record = (
      await must_invoke(app, "create_support_record", {
        input: record_input(ids.userA, ids.staffA, today, { workContent: "保存済みの作業内容" }),
      })
    ).id;
    await dismiss_setup_guide_for_good(app.page);
    tracker = track_requests(app.page);
  });

  beforeEach(() => fresh_home(app, tracker, ids.staffA, "職員A"));

  for (const register of REGISTERS) {
    test(`a late reply to the ${register.kind} opened for editing leaves the new form empty`, async () => {
      const { page } = app;
      await register.open_list(page);
      await row_with(page, register.opened).first().waitFor();
      const held = await hold_replies(page, register.read);
      try {
        await row_with(page, register.opened).getByRole("button", { name: "編集" }).click();
        await held.arrived(1);
        await page.getByRole("button", { name: register.back }).click();
        await wait_for_title(page, register.list_title);
        await page.getByRole("button", { name: register.new_button }).click();
        await wait_for_title(page, register.new_title);
        await held.release(0);
        await settle(page, tracker);

        assert.equal(await page.locator("#screen-title").textContent(), register.new_title);
        for (const name of register.shown_fields) {
          assert.equal(await page.inputValue(register.field(name)), "", `${name} was filled by the late reply`);
        }
        await held.stop();
        const name = `新しい${register.kind}`;
        await page.fill(register.field("displayName"), name);
        await page.getByRole("button", { name: "保存する" }).click();
        await wait_for_text(page, ".toast", register.saved_notice);
        assert.deepEqual(await register.stored(name), register.expected);
      } finally {
        await held.stop();
      }
    });
  }

  // The edit forms that load their entry: how to open one, the command that reads it,
  // the form's heading, a field and what it holds once loaded.
  const LOADING_FORMS = [
    {
      kind: "support record",
      open: async (page) => {
        await page.click('.main-nav [data-nav="records"]');
        await wait_for_title(page, "支援記録一覧");
        return page.locator(`[data-record-edit="${ids.record}"]`);
      },
      read: "get_support_record",
      title: "支援記録編集",
      field: '[data-record-field="workContent"]',
      loaded: "保存済みの作業内容",
    },
    ...REGISTERS.map((register) => ({
      kind: register.kind,
      open: async (page) => {
        await register.open_list(page);
        return row_with(page, register.opened).getByRole("button", { name: "編集" });
      },
      read: register.read,
      title: register.edit_title,
      field: register.field(register.typed_field),
      loaded: register.loaded,
    })),
  ];

  for (const form of LOADING_FORMS) {
    test(`the ${form.kind} form takes no typing while its entry loads, then shows the entry`, async () => {
      const { page } = app;
      const edit = await form.open(page);
      const held = await hold_replies(page, form.read);
      try {
        await edit.click();
        await held.arrived(1);
        await wait_for_title(page, form.title);
        // Neither a click and keys nor a filled value get into the field while it loads.
        await page.locator(form.field).click({ force: true, timeout: 2000 }).catch(() => {});
        await page.keyboard.type("読み込み中の入力");
        assert.equal(await page.inputValue(form.field), "");
        await held.release(0);
        await page.waitForFunction(([css, value]) => document.querySelector(css)?.value === value, [form.field, form.loaded]);
        await settle(page, tracker);
        assert.equal(await page.inputValue(form.field), form.loaded);
        // Loaded, the form takes typing as usual.
        await page.fill(form.field, "読み込み後の入力");
        assert.equal(await page.inputValue(form.field), "読み込み後の入力");
      } finally {
        await held.stop();
      }
    });
  }

  // Changes whose reply comes after the user has gone on to a new record: the command,
  // how to start the change (the reply held), and whether the back end carried it out.
  const LATE_CHANGES = [
    {
      name: "an archive from the record list",
      command: "archive_support_record",
      notice: "無効にしました。通常の一覧には表示されなくなりました。",
      start: async (page) => {
        const doomed = await must_invoke(app, "create_support_record", {
          input: record_input(ids.userA, ids.staffB, today, { workContent: "無効にする記録" }),
        });
        await page.click('.main-nav [data-nav="records"]');
        await page.getByRole("button", { name: "検索する" }).click();
        await page.locator(`[data-record-archive="${doomed.id}"]`).click();
        await wait_for_dialog(page, "archive");
        await page.fill("[data-archive-reason]", "重複のため");
        await page.getByRole("button", { name: "無効にする", exact: true }).click();
        return async () => !(await app.invoke("get_support_record", { id: doomed.id })).ok;
      },
    },
    {
      name: "a new user's save",
      command: "create_user",
      notice: "利用者を登録しました。",
      start: async (page) => {
        await page.click('.main-nav [data-nav="users"]');
        await page.getByRole("button", { name: "新しい利用者を登録" }).click();
        await wait_for_title(page, "利用者登録");
        await page.fill('[data-user-field="displayName"]', "保存中の利用者");
        await page.getByRole("button", { name: "保存する" }).click();
        return async () => (await must_invoke(app, "list_users")).some((user) => user.displayName === "保存中の利用者");
      },
    },
  ];

  for (const change of LATE_CHANGES) {
    test(`a late reply to ${change.name} neither changes the view nor drops the form started meanwhile, and tells its outcome`, async () => {
      const { page } = app;
      const held = await hold_replies(page, change.command);
      try {
        const carried_out = await change.start(page);
        await held.arrived(1);
        await page.click('.main-nav [data-nav="record-new"]');
        // A form left while it saves still counts as unsaved input, and asks first.
        await page.waitForFunction(
          () => document.getElementById("unsaved-title") || document.getElementById("screen-title")?.textContent === "支援記録登録",
        );
        if (await page.locator("#unsaved-title").count()) await page.getByRole("button", { name: "移動する" }).click();
        await wait_for_title(page, "支援記録登録");
        await page.fill('[data-record-field="workContent"]', "別の記録を書きかけ");
        await held.release(0);
        await settle(page, tracker);

        assert.equal(await page.locator("#screen-title").textContent(), "支援記録登録");
        assert.equal(await page.inputValue('[data-record-field="workContent"]'), "別の記録を書きかけ");
        assert.equal(await carried_out(), true, "the back end did not carry the change out");
        assert.equal((await page.textContent(".toast")).trim(), change.notice);
        // The unsaved mark stays: leaving the form still asks first.
        await page.click('.main-nav [data-nav="records"]');
        await wait_for_dialog(page, "unsaved");
        await page.getByRole("button", { name: "移動する" }).click();
        await wait_for_title(page, "支援記録一覧");
      } finally {
        await held.stop();
      }
    });
  }

  // Each case: the command answered after the lock, how to start it, the dialog it would open.
  const AFTER_LOCK = [
    {
      command: "inspect_backup",
      dialog: "restore-backup",
      start: async (page) => {
        await open_from_settings(page, "バックアップと復元");
        const file = path.join(outside, "late.tvb");
        assert.equal((await app.post("/dialog/answers", [{ path: file }])).status, 200);
        await must_invoke(app, "create_backup");
        assert.equal((await app.post("/dialog/answers", [{ path: file }])).status, 200);
        await page.click('[data-action="inspect-backup"]');
      },
    },
    {
      command: "get_audit_log",
      dialog: "audit-detail",
      start: async (page) => {
        await open_from_settings(page, "操作履歴");
        await page.locator("[data-audit-detail]").first().click();
      },
    },
  ];

  for (const { command, dialog, start } of AFTER_LOCK) {
    test(`the reply of ${command} coming after a lock opens no dialog after the unlock`, async () => {
      const { page } = app;
      const held = await hold_replies(page, command);
      try {
        await start(page);
        await held.arrived(1);
        await page.getByRole("button", { name: "ロックする" }).click();
        await wait_for_title(page, "パスワードを入力してください");
        await held.release(0);
        await settle(page, tracker);
        assert.equal(await page.locator(`#${dialog}-title`).count(), 0);

        await unlock(page);
        // The unlock offers the operator choice, and only that.
        await wait_for_dialog(page, "operator");
        await settle(page, tracker);
        assert.equal(await page.locator(`#${dialog}-title`).count(), 0);
        await page.selectOption('[data-operator-select="true"]', String(ids.staffA));
        await page.getByRole("button", { name: "選択する" }).click();
        await wait_for_no_dialog(page);
        await settle(page, tracker);
        assert.equal(await page.locator(".modal-backdrop").count(), 0);
      } finally {
        await held.stop();
      }
    });
  }

  test("a password change answered after the person left the view empties the form all the same", async () => {
    const { page } = app;
    const other = "tv-page-other-2024";
    await open_from_settings(page, "パスワードと自動ロック");
    const held = await hold_replies(page, "change_password");
    try {
      await page.fill('[data-auth-field="currentPassword"]', TEST_PASSWORD);
      await page.fill('[data-auth-field="newPassword"]', other);
      await page.fill('[data-auth-field="newPasswordConfirmation"]', other);
      await page.click('[data-action="save-password-change"]');
      await held.arrived(1);
      await page.click('.main-nav [data-nav="settings"]');
      await wait_for_title(page, "管理・設定");
      await held.release(0);
      await wait_for_text(page, ".toast", "パスワードを変更しました。");
      await settle(page, tracker);
      await page.locator(".action-card", { hasText: "パスワードと自動ロック" }).click();
      await wait_for_title(page, "パスワードと自動ロック");
      for (const field of ["currentPassword", "newPassword", "newPasswordConfirmation"]) {
        assert.equal(await page.inputValue(`[data-auth-field="${field}"]`), "", field);
      }
    } finally {
      await held.stop();
      await must_invoke(app, "change_password", {
        input: { currentPassword: other, newPassword: TEST_PASSWORD, newPasswordConfirmation: TEST_PASSWORD },
      });
    }
  });

  test("CSV counts answered in the reverse order leave the newer count", async () => {
    const { page } = app;
    await must_invoke(app, "create_support_record", {
      input: record_input(ids.userA, ids.staffA, "2024-05-10", { workContent: "五月の記録1" }),
    });
    await must_invoke(app, "create_support_record", {
      input: record_input(ids.userA, ids.staffA, "2024-05-11", { workContent: "五月の記録2" }),
    });
    await must_invoke(app, "create_support_record", {
      input: record_input(ids.userA, ids.staffA, "2024-06-03", { workContent: "六月の記録" }),
    });
    await page.click('.main-nav [data-nav="records"]');
    await wait_for_title(page, "支援記録一覧");
    const held = await hold_replies(page, "count_support_records_for_export");
    try {
      // May is counted first, June second; June's answer comes first, May's after it.
      await page.fill('[data-filter-field="month"]', "2024-05");
      await page.click('.main-nav [data-nav="csv"]');
      await wait_for_title(page, "CSV出力");
      await held.arrived(1);
      await page.getByRole("button", { name: "記録一覧へ戻る" }).click();
      await wait_for_title(page, "支援記録一覧");
      await page.fill('[data-filter-field="month"]', "2024-06");
      await page.click('.main-nav [data-nav="csv"]');
      await wait_for_title(page, "CSV出力");
      await held.arrived(2);
      assert.deepEqual(
        [held.args(0).filters.month, held.args(1).filters.month],
        ["2024-05", "2024-06"],
      );
      await held.release(1);
      await wait_for_text(page, ".csv-count-panel strong", "出力件数: 1件");
      await held.release(0);
      await settle(page, tracker);
      assert.equal(await page.textContent(".csv-count-panel strong"), "出力件数: 1件");
      assert.equal(await page.textContent(".csv-count-panel span"), "1件の支援記録を出力します。");
      assert.equal(await page.inputValue('[data-csv-filter-field="month"]'), "2024-06");
    } finally {
      await held.stop();
    }
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
