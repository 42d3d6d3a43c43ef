// Pieces shared by the views: the loading note, the error box of a failed list read with
// its reload button, and the danger zone at the end of an edit form. Every text from a reply passes through escape_html here.
import { escape_html, render_button } from "../../core/html.js";
import { outcome_mark } from "../../shared/outcome_boxes.js";

// A loading note: the bold title and the line under it.
export function render_loading_box(title, text) {
  return `<div class="mock-status" role="status"><strong>${escape_html(title)}</strong><span>${escape_html(text)}</span></div>`;
}

// The error box of a list read, marked as the outcome box `outcome` (the failed read's,
// shared/outcome_boxes.js): its heading, the failure text and a reload button that runs
// `reload_action`.
export function render_list_error_box(heading, text, reload_action, outcome) {
  return [
    `<div class="error-summary" role="alert"${outcome_mark(outcome)}>`,
    `<h3>${escape_html(heading)}</h3>`,
    `<p>${escape_html(text)}</p>`,
    render_button("secondary-button", "再読み込み", `data-action="${escape_html(reload_action)}"`),
    "</div>",
  ].join("");
}

// The danger zone of an edit form: what it is, and one link-styled archive button that
// carries `attributes` (markup built from fixed names and escaped values). With
// `heading_id` the section is labelled by its heading.
export function render_danger_zone(button_label, attributes, heading_id = "") {
  return [
    heading_id ? `<section class="danger-zone" aria-labelledby="${heading_id}">` : '<section class="danger-zone">',
    heading_id ? `<h3 id="${heading_id}">危険な操作</h3>` : "<h3>危険な操作</h3>",
    "<p>通常の保存や編集とは別の操作です。実行前に確認画面を表示します。</p>",
    render_button("danger-link-button", button_label, attributes),
    "</section>",
  ].join("");
}

// The text of a table cell that may be empty: the text itself, or "-".
export function text_or_dash(text) {
  return typeof text === "string" && text !== "" ? text : "-";
}
