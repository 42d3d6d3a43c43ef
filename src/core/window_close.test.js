// @vitest-environment happy-dom
// The close question of the window: answered at once without unsaved input; with
// unsaved input asked in the unsaved-input dialog, also over the lock screen (showing
// nothing of the records there), whose "終了する" lets the window close and whose
// "入力を続ける" (or any other end of the dialog) keeps it; and gone, the window let
// close, once the save it waited on leaves nothing unsaved.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../screens/screen_actions.js";
import { close_dialog, close_dialog_of_kind, open_dialog } from "./dialogs.js";
import { run_action } from "./registries.js";
import { page } from "./page.js";
import { render_app, render_screen } from "./render.js";
import { scripted_page } from "../testing/scripted_page.js";
import { forget_close_question, may_close_window } from "./window_close.js";
import "../views/index.js";

beforeEach(() => {
  const { state } = scripted_page();
  state.staff = [{ id: 1, staffCode: "S-1", displayName: "職員A" }];
  state.view = "record-new";
});

afterEach(() => {
  forget_close_question();
  vi.unstubAllGlobals();
});

// Settles `promise` now or reports it as still open.
async function settled(promise) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve("open"), 0))]);
}

describe("may_close_window", () => {
  it("answers true at once when nothing is unsaved", async () => {
    const state = page.state;
    state.dirty = false;
    expect(await settled(may_close_window())).toBe(true);
    expect(state.dialog).toEqual({ type: "none" });
  });

  it("asks over the lock screen with typed text held, showing nothing of the records", async () => {
    const state = page.state;
    state.dirty = true;
    state.records.form.workContent = "ロック前の入力";
    state.auth.authenticated = false;
    const answer = may_close_window();
    const html = render_screen(state).html;
    expect(html).toContain("パスワードを入力してください");
    expect(html).toContain("入力内容が保存されていません。アプリを終了しますか？");
    expect(html).not.toContain("ロック前の入力");
    expect(html).not.toContain("支援記録");
    run_action("close-dialog");
    expect(await settled(answer)).toBe(false);
    expect(state.records.form.workContent).toBe("ロック前の入力");
    expect(render_screen(state).html).not.toContain("modal-backdrop");
  });

  it.each([
    ["completes: the window closes", false, true],
    ["fails: the question stands", true, "open"],
  ])("goes with its reason when the save it waited on %s", async (_, still_dirty, expected) => {
    const state = page.state;
    state.dirty = true;
    const answer = may_close_window();
    await render_app();
    state.dirty = still_dirty;
    await render_app();
    expect(await settled(answer)).toBe(expected);
    expect(state.dialog.type).toBe(still_dirty ? "unsaved" : "none");
  });

  it("asks with unsaved input, and 終了する lets the window close", async () => {
    const state = page.state;
    state.dirty = true;
    const answer = may_close_window();
    expect(state.dialog).toMatchObject({ type: "unsaved", closing: true });
    const html = render_screen(state).html;
    expect(html).toContain("入力内容が保存されていません。アプリを終了しますか？");
    expect(html).toContain('data-action="close-window-without-save"');
    expect(await settled(answer)).toBe("open");
    expect(may_close_window()).toBe(answer);
    run_action("close-window-without-save");
    expect(await settled(answer)).toBe(true);
  });

  it("asks anew when the shell asks again after 終了する left the window open", async () => {
    page.state.dirty = true;
    const first = may_close_window();
    run_action("close-window-without-save");
    expect(await settled(first)).toBe(true);
    const second = may_close_window();
    expect(await settled(second)).toBe("open");
    run_action("close-window-without-save");
    expect(await settled(second)).toBe(true);
  });

  it.each([
    ["入力を続ける", () => run_action("close-dialog")],
    ["a lock or a move closing the dialog", () => close_dialog(page.state)],
  ])("keeps the window and the input on %s", async (_, end) => {
    const state = page.state;
    state.dirty = true;
    state.records.form.workContent = "入力中";
    const answer = may_close_window();
    end();
    expect(await settled(answer)).toBe(false);
    expect(state.dirty).toBe(true);
    expect(state.records.form.workContent).toBe("入力中");
    expect(state.view).toBe("record-new");
  });

  it.each([
    ["the archive dialog, its reason kept", { type: "archive", label: "利用者A", target: "user", userId: 3 }, "archive-title"],
    ["the usage notice, still unacknowledged", { type: "trial-notice" }, "trial-notice-title"],
  ])("stands over %s and 入力を続ける gives it back as it was", async (_, interrupted, title_id) => {
    const state = page.state;
    state.dirty = true;
    state.archiveReason = "重複登録のため";
    open_dialog(state, interrupted);
    const answer = may_close_window();
    const html = render_screen(state).html;
    // The interrupted dialog is drawn first, out of reach; the question over it last.
    expect(html).toContain(`<div class="modal-backdrop" role="presentation" inert><section class="modal" role="dialog" aria-modal="true" aria-labelledby="${title_id}"`);
    expect(html.indexOf(title_id)).toBeLessThan(html.indexOf("unsaved-title"));
    run_action("close-dialog");
    expect(await settled(answer)).toBe(false);
    expect(state.dialog).toBe(interrupted);
    expect(state.archiveReason).toBe("重複登録のため");
    expect(render_screen(state).html).not.toContain("unsaved-title");
  });

  it("ends the interrupted dialog with the question when a lock closes both", async () => {
    const state = page.state;
    state.dirty = true;
    open_dialog(state, { type: "archive", label: "利用者A", target: "user", userId: 3 });
    const answer = may_close_window();
    close_dialog(state);
    expect(await settled(answer)).toBe(false);
    expect(state.dialog).toEqual({ type: "none" });
    expect(render_screen(state).html).not.toContain("modal-backdrop");
  });

  it("gives back nothing of a dialog that a reply ended under the question", async () => {
    const state = page.state;
    state.dirty = true;
    open_dialog(state, { type: "trial-notice" });
    const answer = may_close_window();
    // The acknowledgement pressed before the close answers while the question stands.
    close_dialog_of_kind(state, "trial-notice");
    expect(state.dialog).toMatchObject({ type: "unsaved", closing: true });
    run_action("close-dialog");
    expect(await settled(answer)).toBe(false);
    expect(state.dialog).toEqual({ type: "none" });
  });
});
