// @vitest-environment happy-dom
// The record list as drawn from the state: its rows and cells, the boxes that stand
// above the table, the empty state only for a finished empty read, the reuse of a list
// reply's rows that never outlives the reply, and the search that checks the draft
// filters before anything is read.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { page } from "../core/page.js";
import { scripted_page, unlocked_state } from "../testing/scripted_page.js";
import { render_record_row, render_record_table, render_records_view, search_support_records } from "./records_list.js";

const hostile = `<b>A&B</b>"'`;
const hostile_escaped = "&lt;b&gt;A&amp;B&lt;/b&gt;&quot;&#039;";

// A SupportRecordSummary with `changes` over plain values.
function summary(changes = {}) {
  return {
    id: 7,
    recordDate: "2024-05-10",
    userCode: "U-0001",
    userDisplayName: "利用者A",
    attendanceLabel: "出席",
    startTime: "10:00",
    endTime: "15:00",
    conditionLabel: "良好",
    moodLabel: "安定",
    staffNameSnapshot: "職員A",
    updatedAt: "2024-05-10 01:00:00.000",
    ...changes,
  };
}

// The texts of the cells of the first body row.
function first_row_cells(html) {
  const row = /<tbody><tr>(.*?)<\/tr>/.exec(html)[1];
  return [...row.matchAll(/<td(?: title="[^"]*")?>(.*?)<\/td>/g)].map((match) => match[1]);
}

describe("render_record_table", () => {
  it("draws one row per record with the cells of the list", () => {
    const html = render_record_table([summary({ startTime: "", endTime: "" }), summary({ id: 8 })], true);
    expect(html.match(/<tr>/g)).toHaveLength(3);
    const cells = first_row_cells(html);
    expect(cells.slice(0, 9)).toEqual([
      "2024/05/10",
      '<strong class="code-text">U-0001</strong>',
      "利用者A",
      '<span class="status-chip">出席</span>',
      "-",
      "-",
      "良好",
      "安定",
      "職員A",
    ]);
    expect(cells[9]).toContain('data-record-edit="7"');
    expect(cells[9]).toContain('data-record-archive="7" data-record-label="2024/05/10 U-0001 利用者A"');
    expect(cells[9]).toContain(">その他の操作: 無効にする</button>");
  });

  it("leaves out the actions column when asked, and draws the header alone for no rows", () => {
    const without = render_record_table([summary()], false);
    expect(without).not.toContain("<th scope=\"col\">操作</th>");
    expect(without).not.toContain("data-record-edit");
    expect(render_record_table([], true)).toContain("<tbody></tbody>");
    expect(render_record_table([], true)).toContain("<th scope=\"col\">操作</th>");
  });

  it("escapes every reply text, in cells and in the label attribute", () => {
    const html = render_record_table(
      [summary({ userCode: hostile, userDisplayName: hostile, attendanceLabel: hostile, staffNameSnapshot: hostile })],
      true,
    );
    expect(html).not.toContain("<b>");
    expect(html).toContain(`data-record-label="2024/05/10 ${hostile_escaped} ${hostile_escaped}"`);
  });

  it("leaves the list's rows to the window, with the whole table's row count", () => {
    const rows = [summary(), summary({ id: 8 }), summary({ id: 9 })];
    const html = render_record_table(rows, true, true);
    expect(html).toContain('<table class="record-table with-actions" aria-rowcount="4">');
    expect(html).toContain('<tr aria-rowindex="1"><th scope="col">記録日</th>');
    expect(html).toContain('<tbody data-row-window="records"></tbody>');
    expect(html).not.toContain("data-record-edit");
  });

  it("numbers a row of a windowed table by its place in the whole table", () => {
    expect(render_record_row(summary(), true, 5)).toMatch(/^<tr aria-rowindex="5"><td>2024\/05\/10<\/td>/);
    expect(render_record_row(summary(), true)).toMatch(/^<tr><td>/);
  });
});

// A state unlocked with its lists loaded: `state`, shaped in place, or a fresh one.
function loaded_state(state = unlocked_state()) {
  state.records.loading = false;
  state.view = "records";
  return state;
}

describe("the records view", () => {
  it("shows the empty state only after a finished read without rows", () => {
    const state = loaded_state();
    const html = render_records_view(state);
    expect(html).toContain("条件に一致する支援記録がありません。");
    expect(html).not.toContain("<table");
    expect(html).toContain("該当件数: 0件");
    state.records.loading = true;
    expect(render_records_view(state)).not.toContain("条件に一致する支援記録がありません。");
    expect(render_records_view(state)).toContain("<table");
  });

  it("keeps earlier rows under the error box and offers to read again", () => {
    const state = loaded_state();
    state.records.items = [summary(), summary({ id: 8 })];
    state.records.errorMessage = "対象月を正しい形式で入力してください。";
    const html = render_records_view(state);
    expect(html).toContain("支援記録一覧を表示できませんでした");
    expect(html).toContain("<p>対象月を正しい形式で入力してください。</p>");
    expect(html).toContain('data-action="refresh-records"');
    expect(html).toContain('aria-rowcount="3"');
    expect(html).toContain('<span class="sample-label">2件</span>');
  });

  it("shows the draft filters with すべて first and the page's filter errors", () => {
    const state = loaded_state();
    state.users.items = [{ id: 3, userCode: "U-0003", displayName: "利用者C" }];
    state.choices.attendance = [{ category: "attendance", code: "late", label: "遅刻", sortOrder: 3 }];
    Object.assign(state.records.draftFilters, { month: "2024-04", userId: 3, attendanceCode: "late" });
    state.records.filterErrors = ["対象月を正しい形式で入力してください。"];
    const html = render_records_view(state);
    expect(html).toContain('data-filter-field="month" value="2024-04"');
    expect(html).toContain('<option value="">すべて</option><option value="3" selected>利用者C</option>');
    expect(html).toContain('<option value="">すべて</option><option value="late" selected>遅刻</option>');
    expect(html).toContain("検索条件を確認してください");
    expect(html).not.toContain("data-dirty");
  });

  it("offers すべて and the empty-list option when nothing is loaded", () => {
    const html = render_records_view(loaded_state());
    expect(html).toContain('<option value="">すべて</option><option value="">登録済み利用者なし</option>');
    expect(html).toContain('<option value="">すべて</option><option value="">選択肢なし</option>');
  });
});

describe("search_support_records", () => {
  let sent;

  beforeEach(() => {
    let state;
    ({ state, sent } = scripted_page({ otherwise: () => [] }));
    loaded_state(state);
  });

  afterEach(() => vi.unstubAllGlobals());

  it("refuses a malformed month without reading and keeps the applied filters", async () => {
    const { records } = page.state;
    records.draftFilters.month = "20245-05";
    await search_support_records();
    expect(sent).toEqual([]);
    expect(records.filterErrors).toEqual(["対象月を正しい形式で入力してください。"]);
    expect(records.filters.month).toBe("2024-05");
  });

  it("applies the normalised draft and reads with it", async () => {
    const { records } = page.state;
    Object.assign(records.draftFilters, { month: "2024-04", userId: 0, attendanceCode: " " });
    await search_support_records();
    const filters = { month: "2024-04", recordDate: null, userId: null, attendanceCode: null };
    expect(sent).toEqual([["list_support_records", { filters }]]);
    expect(records.filters).toEqual(filters);
  });
});
