// The choice of screen and what each screen shows, drawn from the state alone: the
// start-up screen until the lock state is read, dialogs only over the initial-staff
// screen and the main shell, and hostile names as text wherever they appear.
import { describe, expect, it } from "vitest";
import { render_screen } from "./render.js";
import { unlocked_state as unlocked_page_state } from "../testing/scripted_page.js";
import { make_ui_state } from "../state/ui_state.js";
// The dialogs and views, defined by their modules as the page loads them.
import "../screens/screen_actions.js";
import "../views/index.js";

const hostile = `<img src=x onerror="alert(1)">'&`;
const hostile_escaped = "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&#039;&amp;";

// A state unlocked with its lists loaded, `staff` the active staff options.
function unlocked_state(staff = [{ id: 1, staffCode: "S-1", displayName: "職員A" }]) {
  const state = unlocked_page_state();
  state.staffMembers.loading = false;
  state.records.loading = false;
  state.staff = staff;
  return state;
}

describe("the choice of screen", () => {
  it("shows the start-up screen until the lock state is read, even when unlocked", () => {
    const state = unlocked_state();
    state.auth.loading = true;
    const { html, scroll } = render_screen(state);
    expect(html).toContain("起動準備中です");
    expect(html).toContain("アプリの状態を確認しています。");
    expect(scroll).toBe(false);
  });

  it("shows the setup screen without a password and the unlock screen while locked", () => {
    const state = make_ui_state();
    state.auth.loading = false;
    state.dialog = { type: "operator" };
    expect(render_screen(state).html).toContain("最初にパスワードを設定してください");
    expect(render_screen(state).html).not.toContain("modal-backdrop");
    state.auth.passwordConfigured = true;
    expect(render_screen(state).html).toContain("パスワードを入力してください");
    expect(render_screen(state).html).not.toContain("modal-backdrop");
  });

  it("shows the initial-staff screen, with the dialog layer, while no active staff member exists", () => {
    const state = unlocked_state([]);
    state.dialog = { type: "trial-notice" };
    const { html, scroll } = render_screen(state);
    expect(html).toContain("最初の職員を登録してください");
    expect(html).toContain('aria-labelledby="trial-notice-title"');
    expect(html).toContain("内容を確認しました");
    expect(scroll).toBe(true);
  });

  it("waits for the staff and record lists before asking for the first staff member", () => {
    const state = unlocked_state([]);
    state.records.loading = true;
    expect(render_screen(state).html).not.toContain("最初の職員を登録してください");
  });

  it("shows the main shell with the current view's label and heading", () => {
    const state = unlocked_state();
    state.view = "audit";
    const { html, scroll } = render_screen(state);
    expect(html).toContain('<p class="screen-label">操作履歴</p>');
    expect(html).toContain('<h2 id="screen-title" tabindex="-1">操作履歴</h2>');
    expect(html).toContain('<button type="button" data-nav="home">ホーム</button>');
    expect(html).toContain("操作職員: <strong>未選択</strong>");
    expect(html).toContain(">操作職員を選択</button>");
    expect(scroll).toBe(true);
  });
});

describe("the lock screens", () => {
  it("disables the unlock field and button during a lock-out and counts the seconds", () => {
    const state = make_ui_state();
    Object.assign(state.auth, { loading: false, passwordConfigured: true, waitSeconds: 30, unlockPassword: `a"b` });
    const html = render_screen(state).html;
    expect(html).toContain('data-auth-field="unlockPassword" autocomplete="current-password" value="a&quot;b" disabled');
    expect(html).toContain('data-action="unlock-app" disabled>30秒後に再入力できます</button>');
    state.auth.waitSeconds = 0;
    state.auth.checking = true;
    expect(render_screen(state).html).toContain('data-action="unlock-app" disabled>確認中</button>');
  });

  it("shows the idle reason and the error of the unlock screen", () => {
    const state = make_ui_state();
    Object.assign(state.auth, {
      loading: false,
      passwordConfigured: true,
      lockReason: "一定時間操作がなかったためロックしました。",
      errorMessage: "パスワードが違います。入力内容を確認してください。",
    });
    const html = render_screen(state).html;
    expect(html).toContain('<div class="mock-status" role="status"><strong>一定時間操作がなかったためロックしました。</strong></div>');
    expect(html).toContain(`<h3>解除できませんでした</h3><p id="unlock-error-1">パスワードが違います。入力内容を確認してください。</p>`);
  });
});

describe("hostile text", () => {
  it("shows a hostile operator name as text in the header and the operator dialog", () => {
    const state = unlocked_state([{ id: 7, staffCode: "S", displayName: hostile }]);
    state.auth.currentOperator = { staffId: 7, staffNameSnapshot: hostile };
    state.auth.operatorSelectId = 7;
    state.auth.operatorError = hostile;
    state.message = hostile;
    state.dialog = { type: "operator" };
    const html = render_screen(state).html;
    expect(html).not.toContain("<img");
    expect(html).toContain(`操作職員: <strong>${hostile_escaped}</strong>`);
    expect(html).toContain(`<option value="7" selected>${hostile_escaped}</option>`);
    expect(html).toContain(`<div class="toast" role="status" data-outcome="notice" tabindex="-1">${hostile_escaped}</div>`);
    expect(html).toContain(`<h3>操作職員を確認してください</h3><p id="operator-error-1">${hostile_escaped}</p>`);
    expect(html).toContain(`<h3>操作職員を選択してください</h3><p id="operator-choice-error-1">${hostile_escaped}</p>`);
    expect(html).toContain(">選択を解除</button>");
  });

  it("writes hostile typed text back into the initial-staff fields as text", () => {
    const state = unlocked_state([]);
    state.staffMembers.form.displayName = hostile;
    state.staffMembers.form.memo = `</textarea>${hostile}`;
    state.staffMembers.formErrors = [hostile];
    const html = render_screen(state).html;
    expect(html).not.toContain("<img");
    expect(html).toContain(`value="${hostile_escaped}"`);
    expect(html).toContain(`maxlength="1000">\n&lt;/textarea&gt;${hostile_escaped}</textarea>`);
    expect(html).toContain(`<li id="staff-errors-1">${hostile_escaped}</li>`);
  });

  it("escapes a version from the application information", () => {
    const state = make_ui_state();
    state.appInfo.value = { version: "<1>" };
    expect(render_screen(state).html).toContain('<p class="app-kicker">v&lt;1&gt;</p>');
    state.appInfo.value = null;
    expect(render_screen(state).html).toContain('<p class="app-kicker">v1.0.0</p>');
  });
});

describe("the archive dialog", () => {
  it("shows a hostile label read back from the markup as text, with the reason box", () => {
    const state = unlocked_state();
    state.dialog = { type: "archive", label: hostile, target: "user", userId: 4 };
    state.archiveReason = `</textarea>${hostile}`;
    const html = render_screen(state).html;
    expect(html).not.toContain("<img");
    expect(html).toContain(`<p class="modal-target">対象: ${hostile_escaped}</p>`);
    expect(html).toContain(`maxlength="200">\n&lt;/textarea&gt;${hostile_escaped}</textarea>`);
    expect(html).toContain('data-action="confirm-archive">無効にする</button>');
  });

  it("has no reason box for the preview", () => {
    const state = unlocked_state();
    state.dialog = { type: "archive", label: "サンプル", target: "mock" };
    expect(render_screen(state).html).not.toContain("data-archive-reason");
  });
});
