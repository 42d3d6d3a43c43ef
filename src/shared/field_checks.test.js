// The page's form and filter checks: every failure of a form is listed in its fixed
// order, lengths count UTF-16 units of the trimmed text, and dates are real calendar
// dates of the local calendar.
import { describe, expect, it } from "vitest";
import {
  check_record_filters,
  check_record_form,
  check_staff_form,
  check_user_form,
  is_future_record_date,
  is_valid_date_text,
  is_valid_month_text,
  normalize_record_filters,
} from "./field_checks.js";
import { make_record_form, make_staff_form, make_user_form } from "../state/form_factories.js";

describe("date and month texts", () => {
  it.each([
    ["2024-02-29", true],
    ["2023-02-29", false],
    ["2024-04-31", false],
    ["2024-13-01", false],
    ["2024-00-10", false],
    ["2024-05-00", false],
    ["0050-01-01", false],
    ["0100-01-01", true],
    ["2024-1-01", false],
    ["２０２４-０５-１０", false],
    [" 2024-05-10", false],
    ["2024-05-10x", false],
    ["", false],
  ])("date %j is valid: %s", (text, valid) => {
    expect(is_valid_date_text(text)).toBe(valid);
  });

  it.each([
    ["2024-12", true],
    ["2024-01", true],
    ["2024-00", false],
    ["2024-13", false],
    ["0000-05", true],
    ["20245-01", false],
    ["2024-5", false],
  ])("month %j is valid: %s", (text, valid) => {
    expect(is_valid_month_text(text)).toBe(valid);
  });

  it("calls a date later than the local today a future date", () => {
    const today = new Date(2024, 4, 10, 23, 59);
    expect(is_future_record_date("2024-05-11", today)).toBe(true);
    expect(is_future_record_date("2024-05-10", today)).toBe(false);
    expect(is_future_record_date("2024-05-09", today)).toBe(false);
    expect(is_future_record_date("", today)).toBe(false);
  });
});

describe("record filters", () => {
  it("lists a bad month and a bad date in that order and skips unset values", () => {
    expect(check_record_filters({ month: "2024-13", recordDate: "2024-02-30", userId: null, attendanceCode: null })).toEqual([
      "対象月を正しい形式で入力してください。",
      "記録日を正しい日付で入力してください。",
    ]);
    expect(check_record_filters({ month: null, recordDate: "", userId: 3, attendanceCode: "x" })).toEqual([]);
    expect(check_record_filters({ month: "20245-01", recordDate: null, userId: null, attendanceCode: null })).toEqual([
      "対象月を正しい形式で入力してください。",
    ]);
  });

  it("normalises to trimmed texts, null for empty ones, and a user id only above 0", () => {
    expect(normalize_record_filters({ month: "2024-05", recordDate: null, userId: 0, attendanceCode: "" })).toEqual({
      month: "2024-05",
      recordDate: null,
      userId: null,
      attendanceCode: null,
    });
    expect(normalize_record_filters({ month: " ", recordDate: " 2024-05-10 ", userId: 7, attendanceCode: " late " })).toEqual({
      month: null,
      recordDate: "2024-05-10",
      userId: 7,
      attendanceCode: "late",
    });
  });
});

// A record form with every required value chosen and one long text filled.
function filled_record_form(changes = {}) {
  return {
    ...make_record_form(),
    recordDate: "2024-05-10",
    userId: 1,
    attendanceCode: "present",
    conditionCode: "good",
    moodCode: "stable",
    staffId: 2,
    workContent: "作業",
    ...changes,
  };
}

describe("the support-record form", () => {
  it("lists rules 1 to 6 and 8, in order, for an empty form", () => {
    expect(check_record_form(make_record_form())).toEqual([
      "記録日を入力してください。",
      "利用者を選択してください。",
      "出席区分を選択してください。",
      "体調を選択してください。",
      "気分を選択してください。",
      "記録職員名を選択してください。",
      "記録内容を1項目以上入力してください。",
    ]);
  });

  it("lets equal times pass and refuses an end before the start", () => {
    expect(check_record_form(filled_record_form({ startTime: "10:00", endTime: "10:00" }))).toEqual([]);
    expect(check_record_form(filled_record_form({ startTime: "10:00", endTime: "09:59" }))).toEqual([
      "終了時刻は開始時刻より後にしてください。",
    ]);
    expect(check_record_form(filled_record_form({ startTime: "", endTime: "09:59" }))).toEqual([]);
  });

  it("counts long texts of white space alone as empty", () => {
    const blank = " \t\n\u3000\u00a0";
    expect(check_record_form(filled_record_form({ workContent: blank, nextNote: blank }))).toEqual([
      "記録内容を1項目以上入力してください。",
    ]);
  });

  it("gives one length message however many long texts are too long", () => {
    const long = "あ".repeat(1001);
    expect(check_record_form(filled_record_form({ workContent: long, nextNote: long }))).toEqual([
      "長文入力欄は1000文字以内で入力してください。",
    ]);
    expect(check_record_form(filled_record_form({ workContent: ` ${"あ".repeat(1000)} ` }))).toEqual([]);
  });
});

describe("the user form", () => {
  it("lists an empty display name before a note that is too long", () => {
    expect(check_user_form({ ...make_user_form(), note: "x".repeat(1001) })).toEqual([
      "表示名を入力してください。",
      "メモは1000文字以内で入力してください。",
    ]);
  });

  it("counts characters outside the Basic Multilingual Plane as two units", () => {
    expect(check_user_form({ ...make_user_form(), displayName: "𠮷".repeat(26) })).toEqual([
      "表示名は50文字以内で入力してください。",
    ]);
    expect(check_user_form({ ...make_user_form(), displayName: "𠮷".repeat(25) })).toEqual([]);
  });

  it("checks every other field in its order", () => {
    const form = {
      ...make_user_form(),
      displayName: "a".repeat(51),
      realName: "b".repeat(51),
      kana: "c".repeat(81),
      status: "gone",
      startDate: "2024-02-30",
      endDate: "2024-01-32",
    };
    expect(check_user_form(form)).toEqual([
      "表示名は50文字以内で入力してください。",
      "本名は50文字以内で入力してください。",
      "フリガナは80文字以内で入力してください。",
      "利用状態を選択してください。",
      "利用開始日を正しい日付で入力してください。",
      "利用終了日を正しい日付で入力してください。",
      "利用終了日は利用開始日以降の日付にしてください。",
    ]);
  });

  it("lets the same start and end day pass", () => {
    const form = { ...make_user_form(), displayName: "A", startDate: "2024-05-01", endDate: "2024-05-01" };
    expect(check_user_form(form)).toEqual([]);
  });
});

describe("the staff form", () => {
  const named = (changes) => ({ ...make_staff_form(), displayName: "山田職員", ...changes });

  it.each([
    ["STAFF_01-a", []],
    ["", []],
    ["  ", []],
    ["山田", ["職員コードは半角英数字、ハイフン、アンダースコアで入力してください。"]],
    ["AB CD", ["職員コードは半角英数字、ハイフン、アンダースコアで入力してください。"]],
    ["ＡＢＣ", ["職員コードは半角英数字、ハイフン、アンダースコアで入力してください。"]],
    ["A".repeat(51), ["職員コードは50文字以内で入力してください。"]],
  ])("code %j gives %j", (code, errors) => {
    expect(check_staff_form(named({ staffCode: code }))).toEqual(errors);
  });

  it.each([
    [-1, ["表示順は0以上の数字で入力してください。"]],
    [Number.NaN, ["表示順は0以上の数字で入力してください。"]],
    [Number.POSITIVE_INFINITY, ["表示順は0以上の数字で入力してください。"]],
    [0, []],
    [2.5, []],
  ])("sort order %s gives %j", (order, errors) => {
    expect(check_staff_form(named({ sortOrder: order }))).toEqual(errors);
  });

  it("lists every failure of a bad form in order", () => {
    expect(check_staff_form({ ...make_staff_form(), displayName: " ", staffCode: "漢字", sortOrder: -2, memo: "m".repeat(1001) })).toEqual([
      "職員表示名を入力してください。",
      "職員コードは半角英数字、ハイフン、アンダースコアで入力してください。",
      "表示順は0以上の数字で入力してください。",
      "メモは1000文字以内で入力してください。",
    ]);
    expect(check_staff_form(named({ displayName: "x".repeat(51) }))).toEqual(["職員表示名は50文字以内で入力してください。"]);
  });
});
