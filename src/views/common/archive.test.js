// @vitest-environment happy-dom
// The archive dialog carried out, on a page bound to a stand-in root and a scripted
// bridge: a blank reason is refused in the page with the dialog left open, a reason is
// sent exactly as typed, and each kind ends on its own list with its own reloads, or
// with the back end's text when the command fails. The reason field refused in the page
// is marked as failing and described by the notice shown beside it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { page } from "../../core/page.js";
import { render_screen } from "../../core/render.js";
import { scripted_page } from "../../testing/scripted_page.js";
import "../index.js";
import { confirm_record_archive, confirm_staff_archive, confirm_user_archive } from "./archive.js";

let sent;
let failure;

beforeEach(() => {
  failure = null;
  const otherwise = (command) => {
    if (failure && command.startsWith("archive_")) throw failure;
    return command.startsWith("archive_") ? null : [];
  };
  let state;
  ({ state, sent } = scripted_page({ otherwise, today: new Date() }));
  state.view = "record-edit";
  state.dirty = true;
});

afterEach(() => vi.unstubAllGlobals());

describe("the archive confirmations", () => {
  it("refuses an empty reason, or one of blanks and ideographic spaces, in the page", async () => {
    for (const reason of ["", "  \u3000\t\n "]) {
      const state = page.state;
      state.dialog = { type: "archive", label: "2024/05/10の支援記録", target: "record", recordId: 4 };
      state.archiveReason = reason;
      await confirm_record_archive(4, reason);
      expect(sent).toEqual([]);
      expect(state.message).toBe("無効化理由を入力してください。");
      expect(state.dialog.type).toBe("archive");
      expect(state.archiveReason).toBe(reason);
    }
  });

  it("marks the refused reason field as failing, described by the notice it shows", async () => {
    const state = page.state;
    state.auth.currentOperator = { staffId: 1, staffNameSnapshot: "職員A" };
    state.dialog = { type: "archive", label: "対象", target: "record", recordId: 4 };
    const reason_of = () => {
      const root = document.createElement("div");
      root.innerHTML = render_screen(state).html;
      return { root, field: root.querySelector("[data-archive-reason]") };
    };
    expect(reason_of().field.hasAttribute("aria-invalid")).toBe(false);
    expect(reason_of().field.hasAttribute("aria-describedby")).toBe(false);
    await confirm_record_archive(4, "");
    const { root, field } = reason_of();
    expect(field.getAttribute("aria-invalid")).toBe("true");
    const described = field.getAttribute("aria-describedby").split(" ").map((id) => root.querySelector(`#${id}`)?.textContent);
    expect(described).toEqual(["無効化理由を入力してください。"]);
  });

  it.each([
    ["archive_user", confirm_user_archive, "無効にしました。通常の一覧には表示されなくなりました。", "users", ["list_users", "list_audit_logs"]],
    ["archive_support_record", confirm_record_archive, "無効にしました。通常の一覧には表示されなくなりました。", "records", ["list_support_records", "list_audit_logs"]],
    ["archive_staff_member", confirm_staff_archive, "職員を無効にしました。新規記録の職員候補には表示されません。", "staff", ["list_staff_members", "list_staff_options", "list_choice_options", "list_choice_options", "list_choice_options", "list_audit_logs"]],
  ])("%s ends on its list", async (command, confirm, success, view, reloads) => {
    const state = page.state;
    state.dialog = { type: "archive", label: "対象", target: "record", recordId: 4 };
    state.archiveReason = " 退所のため ";
    await confirm(4, " 退所のため ");
    expect(sent[0]).toEqual([command, { id: 4, reason: " 退所のため " }]);
    expect(sent.slice(1).map(([name]) => name).sort()).toEqual([...reloads].sort());
    expect(state.message).toBe(success);
    expect(state.view).toBe(view);
    expect(state.dirty).toBe(false);
    expect(state.dialog).toEqual({ type: "none" });
    expect(state.archiveReason).toBe("");
  });

  it("shows the back end's text and stays on the view when the archive fails", async () => {
    const state = page.state;
    failure = { code: "RECORD_NOT_FOUND", message: "対象の支援記録が見つかりませんでした。一覧を再確認してください。" };
    state.dialog = { type: "archive", label: "対象", target: "record", recordId: 4 };
    await confirm_record_archive(4, "理由");
    expect(sent.map(([name]) => name)).toEqual(["archive_support_record"]);
    expect(state.message).toBe(failure.message);
    expect(state.view).toBe("record-edit");
    expect(state.dialog).toEqual({ type: "none" });
  });
});
