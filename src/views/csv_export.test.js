// @vitest-environment happy-dom
// The CSV view and its two flows, on a page bound to a stand-in root with a scripted
// bridge: an export always counts first and sends nothing for no records; the reply of
// the export decides the panel's text; a filter the page refuses sends nothing; a
// failure is told in the error box and the panel falls back to its default text.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { page } from "../core/page.js";
import { scripted_page } from "../testing/scripted_page.js";
import { count_csv_records, export_csv_file, render_csv_view } from "./csv_export.js";

// The commands sent, and the replies the scripted bridge gives: a value, or a function
// that refuses the call (see scripted_page.js); a command without one answers nothing.
let sent;
let replies;

beforeEach(() => {
  let state;
  ({ state, sent, answers: replies } = scripted_page({ answers: {}, otherwise: () => undefined, unlocked: false }));
  state.view = "csv";
});

afterEach(() => vi.unstubAllGlobals());

// The count panel's markup as the page shows it now.
function count_panel() {
  return /<div class="csv-count-panel"[^>]*>(.*?)<\/div>/.exec(render_csv_view(page.state))[1];
}

describe("the CSV view", () => {
  it("shows an unknown count with its default note, and the user select without users", () => {
    const html = render_csv_view(page.state);
    expect(count_panel()).toBe(
      "<strong>出力件数: 未確認</strong><span>出力前に件数を確認できます。検索画面の現在条件を引き継いでいます。</span>",
    );
    expect(html).toContain(
      '<select data-csv-filter-field="userId"><option value="">すべて</option><option value="">登録済み利用者なし</option></select>',
    );
    expect(html).toContain('<input type="month" data-csv-filter-field="month" value="2024-05">');
  });

  it("disables the buttons while busy, and the cancel button only while exporting", () => {
    page.state.csv.loading = true;
    expect(render_csv_view(page.state).match(/ disabled>/g)).toHaveLength(3);
    page.state.csv.loading = false;
    page.state.csv.exporting = true;
    expect(render_csv_view(page.state).match(/ disabled>/g)).toHaveLength(4);
  });
});

describe("counting", () => {
  it("sends the normalised filters and tells the count", async () => {
    page.state.csv.draftFilters = { month: "2024-05", recordDate: "", userId: 0, attendanceCode: " present " };
    replies.count_support_records_for_export = 12;
    expect(await count_csv_records()).toBe(true);
    expect(sent).toEqual([
      ["count_support_records_for_export", { filters: { month: "2024-05", recordDate: null, userId: null, attendanceCode: "present" } }],
    ]);
    expect(count_panel()).toBe("<strong>出力件数: 12件</strong><span>12件の支援記録を出力します。</span>");
  });

  it("sends nothing for filters the page refuses, and lists them", async () => {
    page.state.csv.draftFilters.month = "2024-13";
    page.state.csv.draftFilters.recordDate = "2024-02-30";
    page.state.csv.count = 3;
    expect(await count_csv_records()).toBe(false);
    expect(sent).toEqual([]);
    expect(page.state.csv.count).toBe(null);
    expect(page.state.csv.filterErrors).toEqual([
      "対象月を正しい形式で入力してください。",
      "記録日を正しい日付で入力してください。",
    ]);
    expect(render_csv_view(page.state)).toContain('<h3 id="csv-error-title">CSV出力条件を確認してください</h3>');
  });

  it("shows the back end's refusal in the error box", async () => {
    replies.count_support_records_for_export = () =>
      Promise.reject({ code: "CSV_CONDITION_INVALID", message: "対象月を正しい形式で入力してください。" });
    expect(await count_csv_records()).toBe(false);
    expect(page.state.csv.count).toBe(null);
    expect(render_csv_view(page.state)).toContain(`<h3>CSV出力を確認してください</h3><p id="csv-error-1">対象月を正しい形式で入力してください。</p>`);
  });
});

describe("exporting", () => {
  it("counts again and sends no export for no records", async () => {
    replies.count_support_records_for_export = 0;
    await export_csv_file();
    expect(sent.map(([command]) => command)).toEqual(["count_support_records_for_export"]);
    expect(count_panel()).toBe("<strong>出力件数: 0件</strong><span>出力する支援記録がありません。</span>");
  });

  it.each([
    [
      "an exported file without a name",
      { status: "exported", exportedCount: 4, fileName: null },
      "<strong>出力件数: 4件</strong><span>CSVを出力しました。ファイル名: CSVファイル / 出力件数: 4件</span>",
      "CSVを出力しました。",
    ],
    [
      "an exported file with an unusual name",
      { status: "exported", exportedCount: 5, fileName: "<五月>.csv" },
      "<strong>出力件数: 5件</strong><span>CSVを出力しました。ファイル名: &lt;五月&gt;.csv / 出力件数: 5件</span>",
      "CSVを出力しました。",
    ],
    [
      "records gone by the time of the export",
      { status: "empty", exportedCount: 0, fileName: null },
      "<strong>出力件数: 0件</strong><span>出力する支援記録がありません。</span>",
      "",
    ],
    [
      "a dismissed dialog",
      { status: "cancelled", exportedCount: 0, fileName: null },
      "<strong>出力件数: 4件</strong><span>CSV出力をキャンセルしました。</span>",
      "",
    ],
  ])("tells %s", async (_, reply, panel, toast) => {
    replies.count_support_records_for_export = 4;
    replies.export_support_records_csv = reply;
    await export_csv_file();
    expect(sent.map(([command]) => command)).toEqual(["count_support_records_for_export", "export_support_records_csv"]);
    expect(count_panel()).toBe(panel);
    expect(page.state.message).toBe(toast);
    expect(page.state.csv.exporting).toBe(false);
  });

  it("tells a failed export in the error box, keeping the count under the default note", async () => {
    replies.count_support_records_for_export = 4;
    replies.export_support_records_csv = () =>
      Promise.reject({ code: "CSV_EXPORT_FAILED", message: "CSVを出力できませんでした。保存先を確認してください。" });
    await export_csv_file();
    expect(page.state.csv.errorMessage).toBe("CSVを出力できませんでした。保存先を確認してください。");
    expect(count_panel()).toBe(
      "<strong>出力件数: 4件</strong><span>出力前に件数を確認できます。検索画面の現在条件を引き継いでいます。</span>",
    );
  });
});
