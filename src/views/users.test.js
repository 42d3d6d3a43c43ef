// The user list: rows in the order received with "-" for missing dates and the state's
// label in its chip; the empty state only after a read that ended with no user and no
// failure; rows already held stay visible under the loading and error boxes.
import { describe, expect, it } from "vitest";
import { make_ui_state } from "../state/ui_state.js";
import { render_user_list_view } from "./users.js";

const users = [
  { id: 2, userCode: "U-0002", displayName: `<b>A&B</b>`, status: "paused", startDate: "2024-04-01", endDate: "" },
];

// The list state after a read: `loading`, `errorMessage` and `items` as given.
function list_state(fields) {
  const state = make_ui_state(new Date(2024, 4, 10));
  Object.assign(state.users, { loading: false, errorMessage: "", items: [], ...fields });
  return state;
}

describe("the user list view", () => {
  it("draws each user with its chip, its dates as stored or -, and escaped texts", () => {
    const html = render_user_list_view(list_state({ items: users }));
    expect(html).toContain('<span class="status-chip user-status">休止中</span>');
    expect(html).toContain("<td>2024-04-01</td><td>-</td>");
    expect(html).toContain("<strong>&lt;b&gt;A&amp;B&lt;/b&gt;</strong>");
    expect(html).toContain('data-user-archive="2" data-user-label="U-0002 &lt;b&gt;A&amp;B&lt;/b&gt;"');
    expect(html).not.toContain("empty-state");
  });

  it.each([
    ["an empty register", { items: [] }, { empty: true, table: false, error: false }],
    ["a failed first read", { errorMessage: "読めません" }, { empty: false, table: false, error: true }],
    ["a read under way", { loading: true }, { empty: false, table: false, error: false }],
    ["a failed reread with rows", { items: users, errorMessage: "読めません" }, { empty: false, table: true, error: true }],
  ])("shows %s as it stands", (_, fields, shown) => {
    const html = render_user_list_view(list_state(fields));
    expect(html.includes("利用者はまだ登録されていません")).toBe(shown.empty);
    expect(html.includes("<table>")).toBe(shown.table);
    expect(html.includes('data-action="refresh-users"')).toBe(shown.error);
  });
});
