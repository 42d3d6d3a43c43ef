// The support-record list: the view `records` with its four filters and the table of the
// matching records, the search flow behind "検索する", and the record table itself, which
// the home view shares without its actions column. The list's table is drawn a window at
// a time (row_window.js): only the rows near the viewport are in the document, so a list
// of 10,000 records draws, scrolls and redraws as fast as one of a hundred.
import { format_display_date } from "../shared/dates.js";
import { provide_actions, provide_view } from "../core/registries.js";
import { MESSAGE_FIELDS, check_record_filters, normalize_record_filters } from "../shared/field_checks.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { escape_html, invalid_marks, render_button, render_error_list, render_field } from "../core/html.js";
import { load_support_records } from "../core/loaders.js";
import { page } from "../core/page.js";
import { clear_record_filters } from "../state/records_part.js";
import { render_app } from "../core/render.js";
import { windowed_body } from "../core/row_window.js";
import { choice_select_options, user_options } from "../shared/select_options.js";
import { render_list_error_box, render_loading_box } from "./common/register_parts.js";

// A time cell's text: the time, or "-" when the record has none.
function time_text(text) {
  return text ? String(text) : "-";
}

// The text of a reply value as `escape_html` writes it, unescaped.
function text_of(value) {
  return value === null || value === undefined ? "" : String(value);
}

// The label that names a record in the archive dialog: its displayed date, the user
// code and the display name, separated by blanks (unescaped; the caller escapes it).
export function record_archive_label(row) {
  return `${format_display_date(row.recordDate)} ${row.userCode ?? ""} ${row.userDisplayName ?? ""}`;
}

// The one source of a record row's markup: its columns in order, then the buttons of
// the actions column "操作". A column is its header (a list of parts where the header
// may break onto a second line between them, and only there) and its cell's text from
// the row (unescaped), with `tag` and `classes` the element inside the cell that holds the
// text, and `attributes` (name -> text from the row, unescaped) those of the element
// that holds the text. A button is its classes, its label and its attributes the same
// way. The first drawing of a row (`render_record_row`) and the rewrite of a drawn row
// (`refill_list_row`) both read these, so what they write cannot differ.
const RECORD_CELLS = Object.freeze([
  { head: "記録日", text: (row) => format_display_date(row.recordDate) },
  { head: ["利用者", "コード"], text: (row) => text_of(row.userCode), tag: "strong", classes: "code-text" },
  {
    head: "表示名",
    text: (row) => text_of(row.userDisplayName),
    attributes: { title: (row) => text_of(row.userDisplayName) },
  },
  { head: ["出席", "区分"], text: (row) => text_of(row.attendanceLabel), tag: "span", classes: "status-chip" },
  { head: ["開始", "時刻"], text: (row) => time_text(row.startTime) },
  { head: ["終了", "時刻"], text: (row) => time_text(row.endTime) },
  { head: "体調", text: (row) => text_of(row.conditionLabel) },
  { head: "気分", text: (row) => text_of(row.moodLabel) },
  {
    head: ["記録", "職員名"],
    text: (row) => text_of(row.staffNameSnapshot),
    attributes: { title: (row) => text_of(row.staffNameSnapshot) },
  },
]);
const RECORD_ACTIONS = Object.freeze([
  { classes: "small-button", label: "編集", attributes: { "data-record-edit": (row) => text_of(row.id) } },
  {
    classes: "small-button muted",
    label: "その他の操作: 無効にする",
    attributes: {
      "data-record-archive": (row) => text_of(row.id),
      "data-record-label": record_archive_label,
    },
  },
]);

// The attributes of `attributes` for `row` as markup: each ` name="value"`, escaped.
function attribute_markup(attributes, row) {
  if (!attributes) return "";
  return Object.entries(attributes)
    .map(([name, value]) => ` ${name}="${escape_html(value(row))}"`)
    .join("");
}

// The markup of one cell of `row`.
function render_cell(cell, row) {
  const attributes = attribute_markup(cell.attributes, row);
  const text = escape_html(cell.text(row));
  if (!cell.tag) return `<td${attributes}>${text}</td>`;
  return `<td><${cell.tag} class="${cell.classes}"${attributes}>${text}</${cell.tag}></td>`;
}

// The markup of one table row for the SupportRecordSummary `row`, every reply text
// escaped; the two name cells, which clip a name longer than their column, carry the
// whole name as their title; with actions, the edit and archive buttons that carry the
// record's id. With a `row_index` (the row's place in the whole table, the header row
// being 1) the row carries it as `aria-rowindex`, for a table that holds only some of
// its rows.
export function render_record_row(row, with_actions, row_index = null) {
  const cells = RECORD_CELLS.map((cell) => render_cell(cell, row));
  if (with_actions) {
    const buttons = RECORD_ACTIONS.map((button) =>
      render_button(button.classes, button.label, attribute_markup(button.attributes, row).slice(1)),
    );
    cells.push(`<td><div class="table-actions">${buttons.join("")}</div></td>`);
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

// Sets the attributes of `attributes` for `row` on `element`.
function set_attributes(element, attributes, row) {
  if (!attributes) return;
  for (const name in attributes) element.setAttribute(name, attributes[name](row));
}

// Rewrites the list's drawn row node `tr` (drawn by `render_list_row`) to show `row` at
// `position`, leaving it as `render_list_row(row, position)` draws it: the texts and
// attributes of its cells and buttons, and its row index. Only the texts and attribute
// values change; the elements stay.
export function refill_list_row(tr, row, position) {
  const cells = tr.children;
  for (let i = 0; i < RECORD_CELLS.length; i += 1) {
    const cell = RECORD_CELLS[i];
    const holder = cell.tag ? cells[i].firstElementChild : cells[i];
    set_text(holder, cell.text(row));
    set_attributes(holder, cell.attributes, row);
  }
  const buttons = cells[RECORD_CELLS.length].firstElementChild.children;
  for (let i = 0; i < RECORD_ACTIONS.length; i += 1) set_attributes(buttons[i], RECORD_ACTIONS[i].attributes, row);
  tr.setAttribute("aria-rowindex", String(position + 2));
}

// The record table for `rows` (SupportRecordSummary rows, in the order received) in its
// sideways-scrolling wrapper; `with_actions` adds the column "操作". An empty list
// gives the header alone. `windowed` draws the rows a window at a time (row_window.js),
// with the whole table's row count for assistive technology; the home view's three rows
// are drawn whole.
export function render_record_table(rows, with_actions, windowed = false) {
  const heads = RECORD_CELLS.map((cell) => [cell.head].flat().join("<wbr>"));
  if (with_actions) heads.push("操作");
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
  const failing = (field) => invalid_marks("records-filter-errors", records.filterErrors, MESSAGE_FIELDS.record_filters, field);
  const month = `<input type="month" data-filter-field="month" value="${escape_html(draft.month ?? "")}"${failing("month")}>`;
  const date = `<input type="date" data-filter-field="recordDate" value="${escape_html(draft.recordDate ?? "")}"${failing("recordDate")}>`;
  const user = `<select data-filter-field="userId"><option value="">すべて</option>${user_options(state.users.items, draft.userId ?? 0)}</select>`;
  const attendance = `<select data-filter-field="attendanceCode"><option value="">すべて</option>${choice_select_options(state.choices.attendance, draft.attendanceCode ?? "")}</select>`;
  return [
    '<section class="filter-panel" aria-labelledby="record-filter-title">',
    '<div class="panel-header"><h3 id="record-filter-title">絞り込み条件</h3><span class="sample-label">SQLite検索</span></div>',
    render_error_list("検索条件を確認してください", records.filterErrors, { outcome: "records-filter-errors" }),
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
  if (records.loading) parts.push(render_loading_box("読み込み中", "支援記録を確認しています。"));
  if (records.errorMessage) {
    parts.push(render_list_error_box("支援記録一覧を表示できませんでした", records.errorMessage, "refresh-records", "records-error"));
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
// accepted ones become the applied filters and the list is read with them. Either
// failure is brought into view with the button; a list read leaves the window where it
// is.
export function search_support_records() {
  const { records } = page.state;
  records.filterErrors = check_record_filters(records.draftFilters);
  if (records.filterErrors.length > 0) {
    render_app({ reveal: outcome_boxes("search-records") });
    return Promise.resolve();
  }
  records.filters = normalize_record_filters(records.draftFilters);
  return load_support_records({ reveal: outcome_boxes("search-records") });
}

provide_view("records", render_records_view);
provide_actions({
  "search-records": () => search_support_records(),
  "clear-record-filters": () => {
    clear_record_filters(page.state);
    render_app();
    return load_support_records({ reveal: outcome_boxes("clear-record-filters") });
  },
  "refresh-records": () => load_support_records({ reveal: outcome_boxes("refresh-records") }),
});
