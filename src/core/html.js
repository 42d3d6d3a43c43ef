// Small builders of markup shared by every screen: escaping, the labelled field with its
// badge and hint, the long-text field of the record form, and the error boxes. Every
// text from a reply or from the user goes through escape_html before it enters markup.
import { outcome_mark } from "../shared/outcome_boxes.js";

// The text with &, <, >, " and ' written as entities; every other character unchanged.
// Numbers and other values are written as their text; null and undefined as nothing.
export function escape_html(value) {
  if (value === null || value === undefined) return "";
  return String(value)
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;")
    .replaceAll("'", "&#039;");
}

// The badge after a field's label: 必須 when required, else 任意.
export function required_mark(required) {
  return required
    ? '<span class="required">必須</span>'
    : '<span class="optional">任意</span>';
}

// A labelled field: the escaped label with its badge, the control's markup as given,
// and the escaped hint when there is one. `full_span` stretches it over every column.
export function render_field(label, control_html, required = false, hint = null, full_span = false) {
  const classes = full_span ? "field full-span" : "field";
  const hint_html = hint ? `<span class="field-hint">${escape_html(hint)}</span>` : "";
  return `<label class="${classes}"><span class="field-label">${escape_html(label)} ${required_mark(required)}</span>${control_html}${hint_html}</label>`;
}

// A textarea with `attributes` (markup built from fixed names and escaped values)
// holding `value`. The HTML parser drops one line break right after the start tag, so
// one is written there: a value that starts with a line break keeps it.
export function render_textarea(attributes, value) {
  return `<textarea ${attributes}>\n${escape_html(value)}</textarea>`;
}

// One of the six long texts of the record form: a 4-row textarea of at most 1000
// units, marking unsaved input and bound to the record-form field `field`; `marks` are
// further attributes (markup), those of a failing field.
export function render_long_text_field(field, label, value = "", marks = "") {
  const control = render_textarea(`data-record-field="${escape_html(field)}" data-dirty="true" rows="4" maxlength="1000"${marks}`, value);
  return render_field(label, control, false, "上限1000文字です。前後の空白は保存時に除去します。", true);
}

// The id of message `index` (from 0) of the outcome box `outcome`: the fields the
// message concerns name it as their description.
export function message_id(outcome, index) {
  return `${outcome}-${index + 1}`;
}

// An error box with a heading and one text, or the text alone with `heading` null (a
// dialog's notice); `outcome` names it as an outcome box (shared/outcome_boxes.js), and
// its text gets that box's first message id.
export function render_error_block(heading, text, { extra_class = "", outcome = null } = {}) {
  const classes = extra_class ? `error-summary ${extra_class}` : "error-summary";
  const mark = outcome ? outcome_mark(outcome) : "";
  const title = heading === null ? "" : `<h3>${escape_html(heading)}</h3>`;
  const id = outcome ? ` id="${message_id(outcome, 0)}"` : "";
  return `<div class="${classes}" role="alert"${mark}>${title}<p${id}>${escape_html(text)}</p></div>`;
}

// An error box with a heading and one list item per message, in list order; nothing
// for an empty list. `outcome` names it as an outcome box and gives each item its
// message id; with `heading_id` the box is labelled by its heading.
export function render_error_list(heading, messages, { outcome = null, heading_id = "" } = {}) {
  if (!messages || messages.length === 0) return "";
  const items = messages
    .map((message, index) => `<li${outcome ? ` id="${message_id(outcome, index)}"` : ""}>${escape_html(message)}</li>`)
    .join("");
  const label = heading_id ? ` aria-labelledby="${heading_id}"` : "";
  const id = heading_id ? ` id="${heading_id}"` : "";
  const mark = outcome ? outcome_mark(outcome) : "";
  return `<section class="error-summary" role="alert"${label}${mark}><h3${id}>${escape_html(heading)}</h3><ul>${items}</ul></section>`;
}

// The attributes that mark the control of `field` as failing, as markup: where any of
// `messages` (the texts of the outcome box `outcome`) concerns it by `fields_of`
// (message text -> the fields it concerns), ` aria-invalid="true"` and an
// `aria-describedby` naming those messages; nothing otherwise. `fields_of` may also be a
// list of fields, which every message concerns (a back end's refusal of a field).
export function invalid_marks(outcome, messages, fields_of, field) {
  if (!messages || messages.length === 0) return "";
  const ids = [];
  messages.forEach((message, index) => {
    const fields = Array.isArray(fields_of) ? fields_of : (Object.hasOwn(fields_of, message) ? fields_of[message] : []);
    if (fields.includes(field)) ids.push(message_id(outcome, index));
  });
  return ids.length > 0 ? ` aria-invalid="true" aria-describedby="${ids.join(" ")}"` : "";
}

// The attributes of a form (and its save bar) while the entry it shows is being read:
// it takes no focus and no input then, so nothing typed is overwritten by the reply.
export function loading_attributes(loading) {
  return loading ? ' inert aria-busy="true"' : "";
}

// One row of a definition list: the escaped term and value.
export function render_fact(term, value) {
  return `<div><dt>${escape_html(term)}</dt><dd>${escape_html(value)}</dd></div>`;
}

// A button; `attributes` is markup the caller built from fixed names and escaped values.
export function render_button(classes, label, attributes, disabled = false) {
  return `<button type="button" class="${classes}" ${attributes}${disabled ? " disabled" : ""}>${escape_html(label)}</button>`;
}

// A right-aligned row of the buttons `buttons` (markup texts), as dialogs end.
export function render_button_row(buttons) {
  return `<div class="button-row end">${buttons.join("")}</div>`;
}
