// The before-and-after comparison of one audit entry. The back end stores each side of
// a change as a compact JSON object whose keys are field labels; this module reads the
// two texts into ordered key/value maps, lines the keys up (the before side's order,
// then the keys only the after side has) and draws one row per key, marking the rows
// whose shown values differ. Snapshot keys stay plain data: they are kept in a Map and
// looked up as its entries, so a key such as "__proto__" or "toString" is an ordinary
// field and never reaches, or is read from, an object's prototype.
import { escape_html } from "../../core/html.js";

// The keys whose values can be long texts; their rows stay folded until opened.
export const FOLDED_AUDIT_KEYS = Object.freeze([
  "作業内容",
  "本人の発言",
  "できたこと",
  "困難だったこと",
  "職員が行った支援",
  "次回への申し送り",
  "メモ",
]);

// The mark shown for an empty value.
const EMPTY_MARK = "（空欄）";

// A snapshot text as a Map from key to value, in the order the parsed object lists its
// own keys. An empty or missing text, a text that is no JSON, and JSON that is not an
// object (null, an array, a number, a text, a boolean) all give an empty Map.
export function parse_audit_snapshot(text) {
  if (typeof text !== "string" || text === "") return new Map();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return new Map();
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return new Map();
  // JSON.parse defines every member as an own data property (a "__proto__" member too),
  // and Object.entries reads own properties only, so nothing inherited is taken.
  return new Map(Object.entries(parsed));
}

// A snapshot value as the text the comparison shows: a text as itself, a number in the
// page's own number-to-text form, a boolean as true or false, anything else (missing,
// null, an object, an array) as the empty text.
export function audit_value_text(value) {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

// The compared rows of two snapshot Maps: one `{key, before, after, changed}` per key,
// first the keys of `before` in their order, then the keys that only `after` has. A key
// missing on one side shows the empty text there; `changed` compares the two texts.
export function audit_comparison_rows(before, after) {
  const keys = [...before.keys()];
  for (const key of after.keys()) if (!before.has(key)) keys.push(key);
  return keys.map((key) => {
    const before_text = audit_value_text(before.get(key));
    const after_text = audit_value_text(after.get(key));
    return { key, before: before_text, after: after_text, changed: before_text !== after_text };
  });
}

// One shown value: the escaped text, or the empty mark.
function value_span(text) {
  return `<span>${text === "" ? EMPTY_MARK : escape_html(text)}</span>`;
}

// One compared row: the key in bold and the value line, folded behind "内容を表示" for
// the long-text keys.
function render_row(row) {
  const classes = row.changed ? "audit-values changed" : "audit-values";
  const values = `<div class="${classes}">${value_span(row.before)}<span aria-hidden="true">→</span>${value_span(row.after)}</div>`;
  const line = FOLDED_AUDIT_KEYS.includes(row.key)
    ? `<details><summary>内容を表示</summary>${values}</details>`
    : values;
  return `<div class="audit-row"><strong>${escape_html(row.key)}</strong>${line}</div>`;
}

// The comparison block of an audit entry (`beforeData` and `afterData` of an
// AuditLogDetail), or the note that there is nothing to compare.
export function render_audit_diff(detail) {
  const rows = audit_comparison_rows(
    parse_audit_snapshot(detail?.beforeData),
    parse_audit_snapshot(detail?.afterData),
  );
  if (rows.length === 0) return '<p class="subtext">比較表示できる項目はありません。</p>';
  return `<div class="audit-comparison">${rows.map(render_row).join("")}</div>`;
}
