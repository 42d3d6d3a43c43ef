// The staff list: the initial-staff warning for an exact initial pair only, archived
// or not; an archived member's row with the muted chip and no archive button.
import { describe, expect, it } from "vitest";
import { make_ui_state } from "../state/ui_state.js";
import { has_initial_staff, render_staff_list_view } from "./staff.js";

// A staff member with the given fields over an active default.
function member(fields) {
  return { id: 1, staffCode: "S-1", displayName: "鈴木", sortOrder: 10, memo: "", isArchived: false, ...fields };
}

describe("the initial-staff warning", () => {
  it.each([
    ["an initial pair", [member({ staffCode: "STAFF-002", displayName: "職員B" })], true],
    ["an archived initial pair", [member({ staffCode: "STAFF-003", displayName: "職員C", isArchived: true })], true],
    ["an initial code with another pair's name", [member({ staffCode: "STAFF-002", displayName: "職員A" })], false],
    ["an initial name under another code", [member({ staffCode: "S-9", displayName: "職員A" })], false],
    ["no members", [], false],
  ])("is shown for %s: %s", (_, members, shown) => {
    expect(has_initial_staff(members)).toBe(shown);
  });
});

describe("the staff list view", () => {
  it("draws an archived member muted, with the note in place of the archive button", () => {
    const state = make_ui_state(new Date(2024, 4, 10));
    state.staffMembers.loading = false;
    state.staffMembers.items = [
      member({ id: 1, memo: "早番" }),
      member({ id: 2, displayName: "佐藤", isArchived: true }),
    ];
    const html = render_staff_list_view(state);
    expect(html).toContain('<span class="status-chip">有効</span>');
    expect(html).toContain('<span class="status-chip muted-chip">無効</span>');
    expect(html).toContain('data-staff-archive="1" data-staff-label="鈴木"');
    expect(html).not.toContain('data-staff-archive="2"');
    expect(html).toContain('<span class="subtext">新規記録候補には表示されません</span>');
    expect(html).toContain("<td>早番</td>");
    expect(html).toContain("<td>-</td>");
  });

  it("draws the table header even without members, and no empty state", () => {
    const state = make_ui_state(new Date(2024, 4, 10));
    state.staffMembers.loading = false;
    const html = render_staff_list_view(state);
    expect(html).toContain("<th scope=\"col\">職員表示名</th>");
    expect(html).toContain("<tbody></tbody>");
    expect(html).not.toContain("warning-box");
  });
});
