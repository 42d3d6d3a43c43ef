// The page's own checks of its forms and filter sets, run before anything is sent so the
// user sees every problem of a form at once. Each check returns a new list of messages
// in a fixed order (empty = passes) and changes nothing. Texts are trimmed only to be
// measured, and lengths are counted in UTF-16 code units, as `maxlength` counts them.
// The back end repeats its own checks; these are a convenience, not the guard.
import { today_text } from "./dates.js";

// The text of a form value; anything else counts as the empty text.
function text_of(value) {
  return typeof value === "string" ? value : "";
}

// The length of the trimmed text in UTF-16 code units.
function trimmed_length(value) {
  return text_of(value).trim().length;
}

// True when a filter value is set: neither null nor the empty text.
function is_given(value) {
  return value !== null && value !== undefined && value !== "";
}

// A real calendar date written YYYY-MM-DD with ASCII digits. The local calendar must
// give back the same year, month and day, so 2023-02-29, 2024-04-31 and month 13 fail,
// and so does every year from 0000 to 0099, which the calendar reads as 1900 to 1999.
export function is_valid_date_text(text) {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text_of(text));
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(year, month - 1, day);
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day;
}

// A month written YYYY-MM, the month 01 to 12; the year is not tested further.
export function is_valid_month_text(text) {
  const match = /^\d{4}-(\d{2})$/.exec(text_of(text));
  if (!match) return false;
  const month = Number(match[1]);
  return month >= 1 && month <= 12;
}

// True when `text` sorts after today's local date; the empty text is never in the future.
export function is_future_record_date(text, now = new Date()) {
  const value = text_of(text);
  if (value === "") return false;
  return value > today_text(now);
}

// The failures of the record filters as held (untrimmed; unset values skipped).
export function check_record_filters(filters) {
  const errors = [];
  if (is_given(filters.month) && !is_valid_month_text(filters.month)) {
    errors.push("対象月を正しい形式で入力してください。");
  }
  if (is_given(filters.recordDate) && !is_valid_date_text(filters.recordDate)) {
    errors.push("記録日を正しい日付で入力してください。");
  }
  return errors;
}

// A filter text trimmed, or null when it is empty, missing or no text.
export function trimmed_or_null(value) {
  const trimmed = text_of(value).trim();
  return trimmed === "" ? null : trimmed;
}

// The filters as the back end takes them: texts trimmed, empty ones null, the user id
// only when it is a number above 0. Null means no filter.
export function normalize_record_filters(filters) {
  const user_id = filters.userId;
  return {
    month: trimmed_or_null(filters.month),
    recordDate: trimmed_or_null(filters.recordDate),
    userId: typeof user_id === "number" && user_id > 0 ? user_id : null,
    attendanceCode: trimmed_or_null(filters.attendanceCode),
  };
}

// The long texts of a support record.
const LONG_TEXT_FIELDS = Object.freeze([
  "workContent",
  "personWords",
  "achievements",
  "difficulties",
  "staffSupport",
  "nextNote",
]);

// True when `value` is not a number of at least 1 (a chosen user or staff member).
function not_chosen(value) {
  return !(typeof value === "number" && value >= 1);
}

// The failures of the support-record form, every rule run, in the fixed order.
export function check_record_form(form) {
  const errors = [];
  const long_lengths = LONG_TEXT_FIELDS.map((field) => trimmed_length(form[field]));
  const start = text_of(form.startTime);
  const end = text_of(form.endTime);
  const rules = [
    [text_of(form.recordDate) === "", "記録日を入力してください。"],
    [not_chosen(form.userId), "利用者を選択してください。"],
    [text_of(form.attendanceCode) === "", "出席区分を選択してください。"],
    [text_of(form.conditionCode) === "", "体調を選択してください。"],
    [text_of(form.moodCode) === "", "気分を選択してください。"],
    [not_chosen(form.staffId), "記録職員名を選択してください。"],
    [start !== "" && end !== "" && end < start, "終了時刻は開始時刻より後にしてください。"],
    [long_lengths.every((length) => length === 0), "記録内容を1項目以上入力してください。"],
    [long_lengths.some((length) => length > 1000), "長文入力欄は1000文字以内で入力してください。"],
  ];
  for (const [failed, message] of rules) if (failed) errors.push(message);
  return errors;
}

// The user states the user form may hold.
const USER_STATES = Object.freeze(["active", "paused", "ended"]);

// The failures of the user form, in the fixed order.
export function check_user_form(form) {
  const errors = [];
  const start = text_of(form.startDate);
  const end = text_of(form.endDate);
  const rules = [
    [trimmed_length(form.displayName) === 0, "表示名を入力してください。"],
    [trimmed_length(form.displayName) > 50, "表示名は50文字以内で入力してください。"],
    [trimmed_length(form.realName) > 50, "本名は50文字以内で入力してください。"],
    [trimmed_length(form.kana) > 80, "フリガナは80文字以内で入力してください。"],
    [trimmed_length(form.note) > 1000, "メモは1000文字以内で入力してください。"],
    [!USER_STATES.includes(form.status), "利用状態を選択してください。"],
    [start !== "" && !is_valid_date_text(start), "利用開始日を正しい日付で入力してください。"],
    [end !== "" && !is_valid_date_text(end), "利用終了日を正しい日付で入力してください。"],
    [start !== "" && end !== "" && end < start, "利用終了日は利用開始日以降の日付にしてください。"],
  ];
  for (const [failed, message] of rules) if (failed) errors.push(message);
  return errors;
}

// The characters a staff code may hold.
const STAFF_CODE_PATTERN = /^[A-Za-z0-9_-]*$/;

// The failures of the staff form (also the initial-staff screen), in the fixed order.
// An empty code passes: the back end then assigns one. The sort order need not be whole.
export function check_staff_form(form) {
  const errors = [];
  const code = text_of(form.staffCode).trim();
  const order = form.sortOrder;
  const rules = [
    [trimmed_length(form.displayName) === 0, "職員表示名を入力してください。"],
    [trimmed_length(form.displayName) > 50, "職員表示名は50文字以内で入力してください。"],
    [code.length > 50, "職員コードは50文字以内で入力してください。"],
    [
      code !== "" && !STAFF_CODE_PATTERN.test(code),
      "職員コードは半角英数字、ハイフン、アンダースコアで入力してください。",
    ],
    [typeof order !== "number" || !Number.isFinite(order) || order < 0, "表示順は0以上の数字で入力してください。"],
    [trimmed_length(form.memo) > 1000, "メモは1000文字以内で入力してください。"],
  ];
  for (const [failed, message] of rules) if (failed) errors.push(message);
  return errors;
}

// The fields each message of the checks above concerns, by form: an error list marks
// these fields as failing and names the message as their description (core/html.js,
// `invalid_marks`). A message of the back end concerns no field it could name.
const LONG_TEXTS = LONG_TEXT_FIELDS;
export const MESSAGE_FIELDS = Object.freeze({
  record: Object.freeze({
    "記録日を入力してください。": ["recordDate"],
    "利用者を選択してください。": ["userId"],
    "出席区分を選択してください。": ["attendanceCode"],
    "体調を選択してください。": ["conditionCode"],
    "気分を選択してください。": ["moodCode"],
    "記録職員名を選択してください。": ["staffId"],
    "終了時刻は開始時刻より後にしてください。": ["endTime"],
    "記録内容を1項目以上入力してください。": LONG_TEXTS,
    "長文入力欄は1000文字以内で入力してください。": LONG_TEXTS,
  }),
  record_filters: Object.freeze({
    "対象月を正しい形式で入力してください。": ["month"],
    "記録日を正しい日付で入力してください。": ["recordDate"],
  }),
  user: Object.freeze({
    "表示名を入力してください。": ["displayName"],
    "表示名は50文字以内で入力してください。": ["displayName"],
    "フリガナは80文字以内で入力してください。": ["kana"],
    "メモは1000文字以内で入力してください。": ["note"],
    "利用状態を選択してください。": ["status"],
    "利用開始日を正しい日付で入力してください。": ["startDate"],
    "利用終了日を正しい日付で入力してください。": ["endDate"],
    "利用終了日は利用開始日以降の日付にしてください。": ["endDate"],
  }),
  staff: Object.freeze({
    "職員表示名を入力してください。": ["displayName"],
    "職員表示名は50文字以内で入力してください。": ["displayName"],
    "職員コードは50文字以内で入力してください。": ["staffCode"],
    "職員コードは半角英数字、ハイフン、アンダースコアで入力してください。": ["staffCode"],
    "表示順は0以上の数字で入力してください。": ["sortOrder"],
    "メモは1000文字以内で入力してください。": ["memo"],
  }),
});
