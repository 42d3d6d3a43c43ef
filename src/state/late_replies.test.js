// @vitest-environment happy-dom
// Replies that come late, on a page bound to a root element and a bridge whose answers
// the test releases one by one: each flow is started, the user moves on (or the page
// locks, or a newer request goes out), and only then does the reply arrive. A read's
// reply that is no longer wanted changes nothing but its loading mark, and a lock's is
// read again after the unlock; an action's outcome is always shown, and changes the
// form it was sent from only while that form is held.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { lock_now } from "../screens/lock.js";
import { leave_without_save, navigate_to } from "../screens/navigation.js";
import { page } from "../core/page.js";
import { scripted_page } from "../testing/scripted_page.js";
import { FLOWS, run_action, run_flow } from "../core/registries.js";
import "../views/index.js";
import { confirm_user_archive } from "../views/common/archive.js";
import { count_csv_records } from "../views/csv_export.js";
import { open_audit_detail } from "../views/audit_log.js";
import { refresh_app_info } from "../screens/startup.js";
import { submit_unlock } from "../screens/unlock.js";
import { confirm_operator_choice } from "../screens/operator.js";

// Commands sent and not yet answered: [command, args, resolve]; `answer(command, value)`
// answers the oldest of `command` (see scripted_page.js).
let pending;
let answer;

// Answers every pending command with an empty list, until none is left.
async function answer_the_rest() {
  while (pending.length > 0) await answer(pending[0][0], []);
}

beforeEach(() => {
  let state;
  ({ state, pending, answer } = scripted_page({ held: true }));
  state.staffMembers.loading = false;
  state.records.loading = false;
  state.users.loading = false;
  state.staff = [{ id: 1, staffCode: "S-1", displayName: "職員A" }];
  state.auth.currentOperator = { staffId: 1, staffNameSnapshot: "職員A" };
});

afterEach(() => vi.unstubAllGlobals());

const profile = {
  id: 1,
  userCode: "U-0001",
  displayName: "利用者1",
  realName: "本名一郎",
  kana: "",
  note: "メモ",
  status: "active",
  startDate: "",
  endDate: "",
};

describe("replies that come too late", () => {
  it("never fill the new-user form with the user opened before, nor save that user's real name", async () => {
    const state = page.state;
    run_flow(FLOWS.open_user_for_edit, 1);
    navigate_to("users");
    navigate_to("user-new");
    await answer("get_user", profile);
    expect(state.view).toBe("user-new");
    expect(state.users.form.realName).toBe("");
    expect(state.users.form.note).toBe("");
    expect(state.users.loading).toBe(false);
    state.users.form.displayName = "利用者2";
    const saving = run_action("save-user-new");
    const [command, args] = pending.at(-1);
    expect(command).toBe("create_user");
    expect(args.input.realName).toBe("");
    await answer("create_user", { id: 2 });
    await answer_the_rest();
    await saving;
  });

  it("leave a form started while an archive ran as it is, tell the archive in the toast and read the lists again", async () => {
    const state = page.state;
    state.view = "users";
    state.dialog = { type: "archive", label: "U-0001 利用者1", target: "user", userId: 1 };
    const archiving = confirm_user_archive(1, "理由");
    navigate_to("user-new");
    state.users.form.displayName = "入力中";
    state.dirty = true;
    await answer("archive_user", null);
    await answer_the_rest();
    await archiving;
    expect(state.view).toBe("user-new");
    expect(state.dirty).toBe(true);
    expect(state.users.form.displayName).toBe("入力中");
    expect(state.message).toBe("無効にしました。通常の一覧には表示されなくなりました。");
  });

  it.each([
    ["answered during a lock completes as if no lock came", () => lock_now(""), "users", false, ""],
    [
      "answered after the person left it without saving changes only its own form",
      () => {
        navigate_to("records");
        leave_without_save();
      },
      "records",
      true,
      "入力中",
    ],
  ])("a user save %s", async (_, meanwhile, view, dirty, record_work) => {
    const state = page.state;
    navigate_to("user-new");
    state.users.form.displayName = "利用者2";
    state.dirty = true;
    const saving = run_action("save-user-new");
    const sent_form = state.users.form;
    const moving = meanwhile();
    if (pending.some(([name]) => name === "lock_app")) await answer("lock_app", null);
    await moving;
    if (state.view === "records") {
      state.records.form.workContent = "入力中";
      state.dirty = true;
    }
    await answer("create_user", { id: 2 });
    await answer_the_rest();
    await saving;
    expect(state.message).toBe("利用者を登録しました。");
    expect(state.view).toBe(view);
    expect(state.dirty).toBe(dirty);
    expect(state.users.form).not.toBe(sent_form);
    expect(state.users.form.displayName).toBe("");
    expect(state.records.form.workContent).toBe(record_work);
  });

  it("tell a save refused after the person moved on in the toast, and keep the other form", async () => {
    const state = page.state;
    navigate_to("user-new");
    state.users.form.displayName = "利用者2";
    const saving = run_action("save-user-new");
    navigate_to("home");
    await answer("create_user", Promise.reject({ code: "OPERATOR_REQUIRED", message: "操作職員を選択してください。" }));
    await saving;
    expect(state.view).toBe("home");
    expect(state.message).toBe("操作職員を選択してください。");
    expect(state.users.formErrors).toEqual([]);
  });

  // The lock-state reply of an action answered after a lock was made before the back end
  // locked: copying it would unlock the page without a password.
  const UNLOCKED_VIEW = {
    passwordConfigured: true,
    authenticated: true,
    waitSeconds: 0,
    autoLockMinutes: 30,
    passwordUpdatedAt: "",
    currentOperator: { staffId: 1, staffNameSnapshot: "職員A" },
  };
  it.each([
    ["the automatic lock's save", "security", "set_auto_lock_minutes", () => run_action("save-auto-lock"), "自動ロック時間を保存しました。"],
    ["the operator choice", "home", "set_current_operator", () => {
      page.state.auth.operatorSelectId = 1;
      // The unlock clears the operator again: a toast that one was chosen would be untrue.
      return confirm_operator_choice();
    }, ""],
  ])("leave the page locked when %s is answered after a lock, and toast only an outcome still true", async (_, view, command, start, text) => {
    const state = page.state;
    state.view = view;
    const running = start();
    const locking = lock_now("");
    await answer("lock_app", null);
    await locking;
    await answer(command, UNLOCKED_VIEW);
    await answer_the_rest();
    await running;
    expect(state.auth.authenticated).toBe(false);
    expect(state.auth.currentOperator).toBe(null);
    expect(state.message).toBe(text);
  });

  it("end the loading marks of a CSV count and the information dropped by a lock, and read both again after the unlock", async () => {
    const state = page.state;
    state.view = "csv";
    const counting = count_csv_records();
    const informing = refresh_app_info();
    const locking = lock_now("");
    await answer("lock_app", null);
    await locking;
    await answer("count_support_records_for_export", 4);
    await answer("get_app_info", { version: "1.0.0", trialNoticeAcknowledged: true });
    expect(await counting).toBe(false);
    await informing;
    expect([state.csv.loading, state.csv.count, state.appInfo.loading, state.appInfo.value]).toEqual([false, null, false, null]);

    const unlocking = submit_unlock();
    await answer("unlock_app", {
      passwordConfigured: true,
      authenticated: true,
      waitSeconds: 0,
      autoLockMinutes: 15,
      passwordUpdatedAt: "",
      currentOperator: null,
    });
    await answer("count_support_records_for_export", 6);
    await answer("get_app_info", { version: "1.0.0", trialNoticeAcknowledged: true });
    await answer_the_rest();
    await unlocking;
    expect([state.csv.loading, state.csv.count, state.appInfo.loading]).toEqual([false, 6, false]);
    expect(state.appInfo.value).toEqual({ version: "1.0.0", trialNoticeAcknowledged: true });
  });

  it("open no dialog after a lock, and the lock empties the password-change form", async () => {
    const state = page.state;
    state.view = "audit";
    state.auth.changeForm.currentPassword = "typed-before-the-lock";
    const opening = open_audit_detail(5);
    const locking = lock_now("");
    await answer("lock_app", null);
    await locking;
    await answer("get_audit_log", { id: 5, summary: "x" });
    await opening;
    expect(state.auth.authenticated).toBe(false);
    expect(state.dialog).toEqual({ type: "none" });
    expect(state.auth.changeForm.currentPassword).toBe("");
  });

  it("never show an older CSV count over a newer one", async () => {
    const { csv } = page.state;
    csv.draftFilters.month = "2024-04";
    const older = count_csv_records();
    csv.draftFilters.month = "2024-05";
    const newer = count_csv_records();
    await answer("count_support_records_for_export", 7);
    expect(await older).toBe(false);
    expect(csv.count).toBe(null);
    await answer("count_support_records_for_export", 3);
    expect(await newer).toBe(true);
    expect(csv.count).toBe(3);
  });
});
