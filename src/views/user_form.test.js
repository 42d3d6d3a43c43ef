// The user form: the legal name, which no control shows, travels unchanged from the
// loaded profile into the saved input; the user code is shown when editing and never
// sent; the danger zone's button carries the form's id, or nothing for a blank form.
import { describe, expect, it } from "vitest";
import { make_user_form } from "../state/form_factories.js";
import { make_ui_state } from "../state/ui_state.js";
import { build_user_input, render_user_form_view, user_form_from_profile } from "./user_form.js";

const profile = {
  id: 7,
  userCode: "U-0007",
  displayName: " 利用者A ",
  realName: "山田 太郎",
  kana: "ヤマダ",
  note: "メモ",
  status: "paused",
  startDate: "2024-04-01",
  endDate: "",
};

describe("the user input", () => {
  it("sends back the loaded legal name and every text untrimmed, without id or code", () => {
    const form = user_form_from_profile(profile);
    expect(form).toEqual(profile);
    expect(build_user_input(form)).toEqual({
      displayName: " 利用者A ",
      realName: "山田 太郎",
      kana: "ヤマダ",
      note: "メモ",
      status: "paused",
      startDate: "2024-04-01",
      endDate: "",
    });
  });

  it("sends an empty legal name for a user registered here", () => {
    expect(build_user_input(make_user_form()).realName).toBe("");
  });
});

describe("the user form view", () => {
  function state_with(form, loading = false) {
    const state = make_ui_state(new Date(2024, 4, 10));
    state.users.form = form;
    state.users.loading = loading;
    return state;
  }

  it("has no control for the legal name and never shows it", () => {
    const html = render_user_form_view(state_with(user_form_from_profile(profile)), "edit");
    expect(html).not.toContain("山田 太郎");
    expect(html).not.toContain('data-user-field="realName"');
    expect(html).toContain('<input type="text" value="U-0007" readonly>');
    expect(html).toContain('data-user-archive="7" data-user-label="U-0007  利用者A "');
    expect(html).toContain('data-action="save-user-edit"');
  });

  it("shows the code and the danger zone only when editing, and the loading note while reading", () => {
    const fresh = render_user_form_view(state_with(make_user_form()), "new");
    expect(fresh).not.toContain("readonly");
    expect(fresh).not.toContain("danger-zone");
    expect(fresh).toContain('data-action="save-user-new"');
    const blank_edit = render_user_form_view(state_with(make_user_form(), true), "edit");
    expect(blank_edit).toContain('data-user-archive=""');
    expect(blank_edit).toContain("編集する利用者情報を確認しています。");
  });
});
