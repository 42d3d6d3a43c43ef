// The CSV export view: the user narrows the support records with the four filters of
// the record list, sees how many records an export writes, and exports them; the back
// end asks for the file in the native save dialog and writes it. The page never sees
// the file's content, only the fixed list of its columns and the outcome. An export
// always counts again first, so nothing is sent, and no dialog opens, for no records.
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { error_message_of } from "../shared/error_text.js";
import { clear_csv_filters, note_csv_filter_changed } from "../state/csv_part.js";
import { provide_actions, provide_flows, provide_view } from "../core/registries.js";
import { MESSAGE_FIELDS, check_record_filters, normalize_record_filters } from "../shared/field_checks.js";
import { outcome_boxes, outcome_mark } from "../shared/outcome_boxes.js";
import { escape_html, invalid_marks, message_id, render_button, render_error_block, render_field } from "../core/html.js";
import { read_with_ticket } from "../core/loaders.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { sent_from, tell_outcome } from "../state/outcomes.js";
import { CSV_COUNT_KIND, supersede } from "../state/wanted_replies.js";
import { choice_select_options, user_options } from "../shared/select_options.js";

// The column labels of the file, in file order; the same as the header line the
// back end writes. The page only shows them.
export const CSV_COLUMN_LABELS = Object.freeze([
  "記録日",
  "利用者コード",
  "表示名",
  "出席区分",
  "開始時刻",
  "終了時刻",
  "作業内容",
  "体調",
  "気分",
  "本人の発言",
  "できたこと",
  "困難だったこと",
  "職員が行った支援",
  "次回への申し送り",
  "記録職員名",
  "登録日時",
  "更新日時",
]);

const NOTHING_TO_EXPORT_TEXT = "出力する支援記録がありません。";

// The count panel's text for `count` records about to be written.
export function records_to_export_text(count) {
  return count === 0 ? NOTHING_TO_EXPORT_TEXT : `${count}件の支援記録を出力します。`;
}

// The outcome line of an export reply `{status, exportedCount, fileName}` with status
// "exported"; a reply without a file name names the file "CSVファイル".
export function exported_text(reply) {
  const name = typeof reply.fileName === "string" ? reply.fileName : "CSVファイル";
  return `CSVを出力しました。ファイル名: ${name} / 出力件数: ${reply.exportedCount}件`;
}

// The list of the page's filter failures, or nothing without any.
export function render_csv_filter_errors(csv) {
  if (csv.filterErrors.length === 0) return "";
  const items = csv.filterErrors
    .map((text, index) => `<li id="${message_id("csv-filter-errors", index)}">${escape_html(text)}</li>`)
    .join("");
  return `<section class="error-summary" role="alert" aria-labelledby="csv-error-title"${outcome_mark("csv-filter-errors")}><h3 id="csv-error-title">CSV出力条件を確認してください</h3><ul>${items}</ul></section>`;
}

// The four filter fields, each showing its draft value.
function render_csv_filter_form(state) {
  const filters = state.csv.draftFilters;
  const failing = (field) => invalid_marks("csv-filter-errors", state.csv.filterErrors, MESSAGE_FIELDS.record_filters, field);
  const month = `<input type="month" data-csv-filter-field="month" value="${escape_html(filters.month ?? "")}"${failing("month")}>`;
  const date = `<input type="date" data-csv-filter-field="recordDate" value="${escape_html(filters.recordDate ?? "")}"${failing("recordDate")}>`;
  const user = `<select data-csv-filter-field="userId"><option value="">すべて</option>${user_options(state.users.items, filters.userId ?? 0)}</select>`;
  const attendance = `<select data-csv-filter-field="attendanceCode"><option value="">すべて</option>${choice_select_options(state.choices.attendance, filters.attendanceCode ?? "")}</select>`;
  return [
    '<form class="form-grid compact" data-form="csv">',
    render_field("対象月", month),
    render_field("記録日", date),
    render_field("利用者", user),
    render_field("出席区分", attendance),
    "</form>",
  ].join("");
}

// The count panel: the last count or "未確認", and what is going on.
function render_count_panel(csv) {
  const count = csv.count === null ? "未確認" : `${escape_html(csv.count)}件`;
  let note = "出力前に件数を確認できます。検索画面の現在条件を引き継いでいます。";
  if (csv.loading) note = "出力対象を確認しています。";
  else if (csv.message) note = csv.message;
  return `<div class="csv-count-panel" role="status" aria-live="polite"${outcome_mark("csv-count")}><strong>出力件数: ${count}</strong><span>${escape_html(note)}</span></div>`;
}

// The fixed list of the file's columns.
function render_column_panel() {
  const items = CSV_COLUMN_LABELS.map((label) => `<li>${label}</li>`).join("");
  return [
    '<section class="panel">',
    '<div class="panel-header"><h3>CSV列一覧</h3><span class="sample-label">本名は含めません</span></div>',
    "<p>次の17列を固定の順番で出力します。カンマ、改行、ダブルクォートを含む文章もCSV用に整えます。</p>",
    `<ol class="column-list">${items}</ol>`,
    "</section>",
  ].join("");
}

// The CSV view.
export function render_csv_view(state) {
  const { csv } = state;
  const busy = csv.loading || csv.exporting;
  return [
    '<h2 id="screen-title">CSV出力</h2>',
    '<p class="subtext">対象月、記録日、利用者、出席区分を指定して支援記録をCSVファイルへ出力します。本名は含めません。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "記録一覧へ戻る", 'data-nav="records"')}</div>`,
    '<div class="warning-box" role="note"><strong>CSV出力前の注意</strong><span>CSVファイルは暗号化されません。個人情報を含む可能性があるため、保存先と共有先に注意し、不要になったCSVは適切に削除してください。</span></div>',
    render_csv_filter_errors(csv),
    csv.errorMessage ? render_error_block("CSV出力を確認してください", csv.errorMessage, { outcome: "csv-error" }) : "",
    render_csv_filter_form(state),
    render_count_panel(csv),
    render_column_panel(),
    '<div class="button-row">',
    render_button("secondary-button", "出力件数を確認", 'data-action="refresh-csv-count"', busy),
    render_button("primary-button", "CSVを出力する", 'data-action="export-csv"', busy),
    render_button("plain-button", "条件をクリア", 'data-action="clear-csv-filters"', busy),
    render_button("plain-button", "キャンセル", 'data-nav="home"', csv.exporting),
    "</div>",
  ].join("");
}

// Checks the draft filters and counts the records they export. Resolves true when a
// count was obtained for the filters shown; a failed check or count, or a count that a
// newer count, a change of the filters or a lock overtook, resolves false (a count a
// lock dropped is sent again after the unlock). The newest count always ends the
// loading mark, so the view's buttons never stay disabled. With `reveal` (a press of the
// view's own buttons) its outcome is brought into view; a failure always is. Never
// rejects.
export async function count_csv_records({ reveal = false } = {}) {
  const { csv } = page.state;
  csv.filterErrors = check_record_filters(csv.draftFilters);
  csv.errorMessage = "";
  if (csv.filterErrors.length > 0) {
    supersede(CSV_COUNT_KIND);
    csv.count = null;
    csv.message = "";
    csv.loading = false;
    render_app({ reveal: outcome_boxes("refresh-csv-count") });
    return false;
  }
  csv.loading = true;
  csv.message = "";
  render_app();
  const filters = normalize_record_filters(csv.draftFilters);
  const { wanted, newest, reply: count, failure } = await read_with_ticket(
    CSV_COUNT_KIND,
    () => commands.count_support_records_for_export(filters),
    { repeat: count_csv_records },
  );
  if (!newest) return false;
  if (wanted && failure) {
    csv.count = null;
    csv.errorMessage = error_message_of(failure.error);
  } else if (wanted) {
    csv.count = count;
    csv.message = records_to_export_text(count);
  }
  csv.loading = false;
  render_app({ reveal: reveal || (wanted && failure !== null) ? outcome_boxes("refresh-csv-count") : null });
  return wanted && failure === null;
}

// The CSV view's own place for an outcome: its status line, or its error box.
function csv_status(text) {
  page.state.csv.message = text;
}
function csv_error(text) {
  const { csv } = page.state;
  csv.errorMessage = text;
  csv.message = "";
}

// Counts again, then, when there is something to write, exports: the back end opens
// the save dialog and the page waits for its answer. The outcome is never dropped: it
// goes to the view while the CSV view is still the one shown (a lock keeps it, so it is
// there after the unlock), else to the toast. Never rejects.
export const export_csv_file = guarded("csv-export", async () => {
  const state = page.state;
  const { csv } = state;
  if (!(await count_csv_records()) || csv.count === null) return;
  if (csv.count === 0) {
    csv.message = NOTHING_TO_EXPORT_TEXT;
    render_app({ reveal: outcome_boxes("export-csv") });
    return;
  }
  csv.exporting = true;
  csv.errorMessage = "";
  csv.message = records_to_export_text(csv.count);
  render_app();
  const origin = sent_from(state);
  try {
    const reply = await commands.export_support_records_csv(normalize_record_filters(csv.draftFilters));
    const status = reply !== null && typeof reply === "object" ? reply.status : null;
    if (status === "exported") {
      if (tell_outcome(state, origin, exported_text(reply), csv_status)) {
        csv.count = reply.exportedCount;
        state.message = "CSVを出力しました。";
      }
    } else if (status === "empty") {
      if (tell_outcome(state, origin, NOTHING_TO_EXPORT_TEXT, csv_status)) csv.count = 0;
    } else {
      tell_outcome(state, origin, "CSV出力をキャンセルしました。", csv_status);
    }
  } catch (failure) {
    tell_outcome(state, origin, error_message_of(failure), csv_error);
  }
  csv.exporting = false;
  render_app({ reveal: outcome_boxes("export-csv") });
});

provide_view("csv", render_csv_view);
// A changed filter (already copied into the draft by the input listener) makes a count
// under way unwanted; the view is drawn only when it ended one, since input never
// draws otherwise.
function csv_filter_changed() {
  if (note_csv_filter_changed(page.state)) render_app();
}

provide_flows({ count_csv_records, csv_filter_changed });
provide_actions({
  "refresh-csv-count": () => count_csv_records({ reveal: true }),
  "export-csv": () => export_csv_file(),
  "clear-csv-filters": () => {
    clear_csv_filters(page.state);
    return count_csv_records({ reveal: true });
  },
});
