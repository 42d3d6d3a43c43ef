// The support-record list: the view `records` with its four filters and the table of the
// matching records, the search flow behind "検索する", and the record table itself, which
// the home view shares without its actions column. The list's table is drawn a window at
// a time (row_window.js): only the rows near the viewport are in the document, so a list
// of 10,000 records draws, scrolls and redraws as fast as one of a hundred.
import { format_display_date } from "../dates.js";
import { provide_flows, provide_view } from "../extensions.js";
import { check_record_filters, normalize_record_filters } from "../field_checks.js";
import { escape_html, render_button, render_error_list, render_field } from "../html.js";
import { load_support_records } from "../loaders.js";
import { page } from "../page.js";
import { render_app } from "../render.js";
import { windowed_body } from "../row_window.js";
import { choice_select_options, user_options } from "../select_options.js";

// The header cells of the record table, in their order; "操作" follows with actions.
const RECORD_TABLE_HEADS = Object.freeze([
  "記録日",
  "利用者コード",
  "表示名",
  "出席区分",
  "開始時刻",
  "終了時刻",
  "体調",
  "気分",
  "記録職員名",
]);

// A time cell: the time, or "-" when the record has none.
function time_cell(text) {
  return text ? escape_html(text) : "-";
}

// The label that names a record in the archive dialog: its displayed date, the user
// code and the display name, separated by blanks (unescaped; the caller escapes it).
export function record_archive_label(row) {
  return `${format_display_date(row.recordDate)} ${row.userCode ?? ""} ${row.userDisplayName ?? ""}`;
}

// The markup of one table row for the SupportRecordSummary `row`, every reply text
// escaped; the two name cells, which clip a name longer than their column, carry the
// whole name as their title; with actions, the edit and archive buttons that carry the record's id. With
// a `row_index` (the row's place in the whole table, the header row being 1) the row
// carries it as `aria-rowindex`, for a table that holds only some of its rows.
export function render_record_row(row, with_actions, row_index = null) {
  const cells = [
    `<td>${escape_html(format_display_date(row.recordDate))}</td>`,
    `<td><strong class="code-text">${escape_html(row.userCode)}</strong></td>`,
    `<td title="${escape_html(row.userDisplayName)}">${escape_html(row.userDisplayName)}</td>`,
    `<td><span class="status-chip">${escape_html(row.attendanceLabel)}</span></td>`,
    `<td>${time_cell(row.startTime)}</td>`,
    `<td>${time_cell(row.endTime)}</td>`,
    `<td>${escape_html(row.conditionLabel)}</td>`,
    `<td>${escape_html(row.moodLabel)}</td>`,
    `<td title="${escape_html(row.staffNameSnapshot)}">${escape_html(row.staffNameSnapshot)}</td>`,
  ];
  if (with_actions) {
    const id = escape_html(row.id);
    const edit = render_button("small-button", "編集", `data-record-edit="${id}"`);
    const archive = render_button(
      "small-button muted",
      "その他の操作: 無効にする",
      `data-record-archive="${id}" data-record-label="${escape_html(record_archive_label(row))}"`,
    );
    cells.push(`<td><div class="table-actions">${edit}${archive}</div></td>`);
  }
  const index = row_index === null ? "" : ` aria-rowindex="${row_index}"`;
  return `<tr${index}>${cells.join("")}</tr>`;
}

// The record list's row at `position` (from 0) of the whole list, for the window.
function render_list_row(row, position) {
  return render_record_row(row, true, position + 2);
}

// Sets the text of `element`, whose content is one text node or none: the text node is
// rewritten rather than replaced.
function set_text(element, text) {
  const only = element.firstChild;
  if (only && only.nodeType === 3 && !only.nextSibling) {
    if (only.data !== text) only.data = text;
  } else element.textContent = text;
}

// The text of a reply value as `escape_html` writes it, unescaped.
function text_of(value) {
  return value === null || value === undefined ? "" : String(value);
}

// Rewrites the list's drawn row node `tr` (drawn by `render_list_row`) to show `row` at
// `position`, leaving it as `render_list_row(row, position)` draws it: its cells' texts,
// the name cells' titles, the buttons' record id and label, and its row index.
export function refill_list_row(tr, row, position) {
  const cells = tr.children;
  set_text(cells[0], format_display_date(row.recordDate));
  set_text(cells[1].firstElementChild, text_of(row.userCode));
  set_text(cells[2], text_of(row.userDisplayName));
  cells[2].setAttribute("title", text_of(row.userDisplayName));
  set_text(cells[3].firstElementChild, text_of(row.attendanceLabel));
  set_text(cells[4], row.startTime ? String(row.startTime) : "-");
  set_text(cells[5], row.endTime ? String(row.endTime) : "-");
  set_text(cells[6], text_of(row.conditionLabel));
  set_text(cells[7], text_of(row.moodLabel));
  set_text(cells[8], text_of(row.staffNameSnapshot));
  cells[8].setAttribute("title", text_of(row.staffNameSnapshot));
  const [edit, archive] = cells[9].firstElementChild.children;
  const id = text_of(row.id);
  edit.setAttribute("data-record-edit", id);
  archive.setAttribute("data-record-archive", id);
  archive.setAttribute("data-record-label", record_archive_label(row));
  tr.setAttribute("aria-rowindex", String(position + 2));
}

// The record table for `rows` (SupportRecordSummary rows, in the order received) in its
// sideways-scrolling wrapper; `with_actions` adds the column "操作". An empty list
// gives the header alone. `windowed` draws the rows a window at a time (row_window.js),
// with the whole table's row count for assistive technology; the home view's three rows
// are drawn whole.
export function render_record_table(rows, with_actions, windowed = false) {
  const heads = with_actions ? [...RECORD_TABLE_HEADS, "操作"] : RECORD_TABLE_HEADS;
  const head_cells = heads.map((head) => `<th scope="col">${head}</th>`).join("");
  const list = Array.isArray(rows) ? rows : [];
  const table_class = with_actions ? "record-table with-actions" : "record-table";
  if (windowed) {
    const body = windowed_body("records", list, render_list_row, heads.length, refill_list_row);
    return `<div class="table-wrap"><table class="${table_class}" aria-rowcount="${list.length + 1}"><thead><tr aria-rowindex="1">${head_cells}</tr></thead>${body}</table></div>`;
  }
  const body = list.map((row) => render_record_row(row, with_actions)).join("");
  return `<div class="table-wrap"><table class="${table_class}"><thead><tr>${head_cells}</tr></thead><tbody>${body}</tbody></table></div>`;
}

// The filter panel: the draft filters in their four fields, the page's filter errors,
// and the search and clear buttons. The filters mark no unsaved input.
function render_filter_panel(state) {
  const { records } = state;
  const draft = records.draftFilters;
  const month = `<input type="month" data-filter-field="month" value="${escape_html(draft.month ?? "")}">`;
  const date = `<input type="date" data-filter-field="recordDate" value="${escape_html(draft.recordDate ?? "")}">`;
  const user = `<select data-filter-field="userId"><option value="">すべて</option>${user_options(state.users.items, draft.userId ?? 0)}</select>`;
  const attendance = `<select data-filter-field="attendanceCode"><option value="">すべて</option>${choice_select_options(state.choices.attendance, draft.attendanceCode ?? "")}</select>`;
  return [
    '<section class="filter-panel" aria-labelledby="record-filter-title">',
    '<div class="panel-header"><h3 id="record-filter-title">絞り込み条件</h3><span class="sample-label">SQLite検索</span></div>',
    render_error_list("検索条件を確認してください", records.filterErrors),
    '<div class="filter-bar">',
    render_field("対象月", month),
    render_field("記録日", date),
    render_field("利用者", user),
    render_field("出席区分", attendance),
    '<div class="button-row">',
    render_button("primary-button", "検索する", 'data-action="search-records"'),
    render_button("plain-button", "条件をクリア", 'data-action="clear-record-filters"'),
    "</div>",
    "</div>",
    "</section>",
  ].join("");
}

// The result panel: the count, the loading and error boxes, then the empty state or
// the table (rows already loaded stay visible under a loading or error box).
function render_result_panel(state) {
  const { records } = state;
  const count = records.items.length;
  const parts = [
    '<section class="panel" aria-labelledby="record-list-title">',
    `<div class="panel-header"><div><h3 id="record-list-title">記録一覧</h3><p class="subtext">該当件数: ${count}件</p></div><span class="sample-label">${count}件</span></div>`,
  ];
  if (records.loading) {
    parts.push('<div class="mock-status" role="status"><strong>読み込み中</strong><span>支援記録を確認しています。</span></div>');
  }
  if (records.errorMessage) {
    parts.push(
      '<div class="error-summary" role="alert"><h3>支援記録一覧を表示できませんでした</h3>',
      `<p>${escape_html(records.errorMessage)}</p>`,
      render_button("secondary-button", "再読み込み", 'data-action="refresh-records"'),
      "</div>",
    );
  }
  const head = parts.join("");
  if (!records.loading && !records.errorMessage && count === 0) {
    return `${head}<div class="empty-state" role="note" aria-label="支援記録が0件の場合の表示"><strong>条件に一致する支援記録がありません。</strong><span>検索条件を変更するか、「条件をクリア」を押して再度確認してください。</span></div></section>`;
  }
  return head + render_record_table(records.items, true, true) + "</section>";
}

// The view `records`.
export function render_records_view(state) {
  const intro =
    '<h2 id="screen-title">支援記録一覧</h2><p class="subtext">対象月、記録日、利用者、出席区分で支援記録を探す画面です。一覧に本名は表示しません。</p>';
  return intro + render_filter_panel(state) + render_result_panel(state);
}

// "検索する": checks the draft filters; refused ones are shown and nothing is read,
// accepted ones become the applied filters and the list is read with them.
export function search_support_records() {
  const { records } = page.state;
  records.filterErrors = check_record_filters(records.draftFilters);
  if (records.filterErrors.length > 0) {
    render_app();
    return Promise.resolve();
  }
  records.filters = normalize_record_filters(records.draftFilters);
  return load_support_records();
}

provide_view("records", render_records_view);
provide_flows({ search_support_records });
