// Small builders of markup shared by every screen: escaping, the labelled field with its
// badge and hint, the long-text field of the record form, and the error boxes. Every
// text from a reply or from the user goes through escape_html before it enters markup.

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
// units, marking unsaved input and bound to the record-form field `field`.
export function render_long_text_field(field, label, value = "") {
  const control = render_textarea(`data-record-field="${escape_html(field)}" data-dirty="true" rows="4" maxlength="1000"`, value);
  return render_field(label, control, false, "上限1000文字です。前後の空白は保存時に除去します。", true);
}

// An error box with a heading and one text.
export function render_error_block(heading, text, extra_class = "") {
  const classes = extra_class ? `error-summary ${extra_class}` : "error-summary";
  return `<div class="${classes}" role="alert"><h3>${escape_html(heading)}</h3><p>${escape_html(text)}</p></div>`;
}

// An error box with a heading and one list item per message, in list order; nothing
// for an empty list. With `heading_id` the box is labelled by its heading.
export function render_error_list(heading, messages, heading_id = "") {
  if (!messages || messages.length === 0) return "";
  const items = messages.map((message) => `<li>${escape_html(message)}</li>`).join("");
  const label = heading_id ? ` aria-labelledby="${heading_id}"` : "";
  const id = heading_id ? ` id="${heading_id}"` : "";
  return `<section class="error-summary" role="alert"${label}><h3${id}>${escape_html(heading)}</h3><ul>${items}</ul></section>`;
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
