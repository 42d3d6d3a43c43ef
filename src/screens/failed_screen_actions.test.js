// @vitest-environment happy-dom
// The operator's clear and the usage notice's acknowledgement when their reply fails, on
// a page bound to a stand-in root and a scripted bridge: after a failed clear the page
// shows the operator the back end holds (none where it cleared before failing, the
// member where the failure came before the clear); where it cannot tell, it forgets the
// member after the back end's own failure, which it answers once it has cleared, and
// keeps the member shown after a reply lost on its way; a choice whose reply was lost
// shows the member the back end holds and keeps the choice; an acknowledgement that
// succeeds after a failed one leaves no failure told anywhere.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { page } from "../core/page.js";
import { scripted_page } from "../testing/scripted_page.js";
import "../views/index.js";
import { clear_operator_choice, confirm_operator_choice } from "./operator.js";
import { acknowledge_usage_notice } from "./usage_notice.js";

const MEMBER = { staffId: 1, staffNameSnapshot: "職員A" };
const CLEAR_FAILURE = { code: "AUTH_STATE_FAILED", message: "パスワード設定を確認できませんでした。" };

// The lock-state view of the unlocked back end with `operator` chosen (or none).
function view_with(operator) {
  return { passwordConfigured: true, authenticated: true, waitSeconds: 0, autoLockMinutes: 15, passwordUpdatedAt: "", currentOperator: operator };
}

let answers;

beforeEach(() => {
  answers = {};
  ({ answers } = scripted_page({ answers }));
});

afterEach(() => vi.unstubAllGlobals());

// The bridge's failure of a reply lost on its way: the back end may or may not have cleared.
const LOST_REPLY = new Error("アプリ本体と通信できませんでした。アプリを再起動してください。");

const unreadable = () => {
  throw CLEAR_FAILURE;
};

describe("a failed clear of the operator", () => {
  it.each([
    ["the back end still holds the member", CLEAR_FAILURE, () => view_with(MEMBER), MEMBER, 1],
    ["the back end cleared before it failed", CLEAR_FAILURE, () => view_with(null), null, 0],
    ["the lock state cannot be read either", CLEAR_FAILURE, unreadable, null, 0],
    ["its reply was lost and the back end still holds the member", LOST_REPLY, () => view_with(MEMBER), MEMBER, 1],
    ["its reply was lost after the back end cleared", LOST_REPLY, () => view_with(null), null, 0],
    // Unknown either way: the member shown stays, whom a change is recorded under or
    // refused for.
    ["its reply was lost and the lock state cannot be read either", LOST_REPLY, unreadable, MEMBER, 1],
  ])("shows what the back end holds when %s, with the failure in the dialog", async (_, clear_failure, auth_state, shown, selected) => {
    const state = page.state;
    state.auth.currentOperator = MEMBER;
    state.auth.operatorSelectId = 1;
    state.dialog = { type: "operator" };
    state.message = "操作職員を選択しました。";
    answers.clear_current_operator = () => {
      throw clear_failure;
    };
    answers.get_auth_state = auth_state;
    await clear_operator_choice();
    expect(state.auth.currentOperator).toEqual(shown);
    expect(state.auth.operatorSelectId).toBe(selected);
    expect(state.auth.operatorError).toBe(clear_failure.message);
    expect(state.message).toBe("");
    expect(state.dialog.type).toBe("operator");
  });
});

describe("a failed choice of the operator", () => {
  const OTHER = { staffId: 2, staffNameSnapshot: "職員B" };

  it.each([
    ["the back end answered its failure", CLEAR_FAILURE, () => view_with(OTHER), MEMBER, false],
    ["its reply was lost after the back end set the member", LOST_REPLY, () => view_with(OTHER), OTHER, true],
    ["its reply was lost before the back end set the member", LOST_REPLY, () => view_with(MEMBER), MEMBER, true],
    ["its reply was lost and the lock state cannot be read either", LOST_REPLY, unreadable, MEMBER, true],
  ])("shows what the back end holds when %s, the choice kept for another try", async (_, failure, auth_state, shown, reread) => {
    const state = page.state;
    state.auth.currentOperator = MEMBER;
    state.auth.operatorSelectId = 2;
    state.dialog = { type: "operator" };
    answers.set_current_operator = () => {
      throw failure;
    };
    let reads = 0;
    answers.get_auth_state = () => {
      reads += 1;
      return auth_state();
    };
    await confirm_operator_choice();
    expect(state.auth.currentOperator).toEqual(shown);
    expect(state.auth.operatorSelectId).toBe(2);
    expect(state.auth.operatorError).toBe(failure.message);
    expect(state.dialog.type).toBe("operator");
    expect(reads).toBe(reread ? 1 : 0);
  });
});

describe("an acknowledgement of the usage notice", () => {
  it("that succeeds after a failed one leaves no failure told, in the notice or the information panel", async () => {
    const state = page.state;
    state.dialog = { type: "trial-notice" };
    let fail = true;
    answers.acknowledge_trial_notice = () => {
      if (fail) throw { code: "TRIAL_NOTICE_ACK_FAILED", message: "確認状態を保存できませんでした。もう一度お試しください。" };
      return { version: "1.0.0", trialNoticeAcknowledged: true };
    };
    answers.list_staff_options = [];
    await acknowledge_usage_notice();
    expect(state.appInfo.errorMessage).toBe("確認状態を保存できませんでした。もう一度お試しください。");
    expect(state.dialog.errorMessage).toBe("確認状態を保存できませんでした。もう一度お試しください。");
    fail = false;
    await acknowledge_usage_notice();
    expect(state.appInfo.errorMessage).toBe("");
    expect(state.appInfo.value).toEqual({ version: "1.0.0", trialNoticeAcknowledged: true });
    expect(state.dialog.type).not.toBe("trial-notice");
    expect(state.message).toBe("利用上の注意事項を確認しました。");
  });
});
