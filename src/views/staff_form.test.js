// The staff form: the input sends what the form holds, the sort order as a number and
// the state as a boolean; the danger zone stands only in the edit form of an active
// member.
import { describe, expect, it } from "vitest";
import { make_staff_form } from "../state/form_factories.js";
import { make_ui_state } from "../state/ui_state.js";
import { build_staff_member_input, render_staff_form_view, staff_form_from_member } from "./staff_form.js";

const member = {
  id: 4,
  staffCode: "S-4",
  displayName: "鈴木",
  sortOrder: 0,
  memo: "",
  isArchived: false,
  createdAt: "2024-05-01 00:00:00",
  updatedAt: "2024-05-01 00:00:00",
};

describe("the staff input", () => {
  it("sends the member's fields as held, without id or times", () => {
    const form = staff_form_from_member(member);
    expect(form).toEqual({ id: 4, staffCode: "S-4", displayName: "鈴木", sortOrder: 0, memo: "", isArchived: false });
    expect(build_staff_member_input({ ...form, staffCode: "", sortOrder: 2.5, isArchived: true })).toEqual({
      staffCode: "",
      displayName: "鈴木",
      sortOrder: 2.5,
      memo: "",
      isArchived: true,
    });
  });
});

describe("the staff form view", () => {
  function view_of(form, mode) {
    const state = make_ui_state(new Date(2024, 4, 10));
    state.staffMembers.form = form;
    state.staffMembers.loading = false;
    return render_staff_form_view(state, mode);
  }

  it.each([
    ["a new member", make_staff_form(), "new", false],
    ["an active member being edited", staff_form_from_member(member), "edit", true],
    ["an archived member being edited", staff_form_from_member({ ...member, isArchived: true }), "edit", false],
  ])("draws the danger zone for %s: %s", (_, form, mode, shown) => {
    expect(view_of(form, mode).includes("この職員を無効にする")).toBe(shown);
  });

  it("shows the sort order and the state the form holds", () => {
    const html = view_of(make_staff_form(), "new");
    expect(html).toContain('data-staff-field="sortOrder" data-dirty="true" min="0" step="1" value="10"');
    expect(html).toContain('<option value="false" selected>有効</option><option value="true">無効</option>');
  });
});
