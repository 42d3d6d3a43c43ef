// The texts shown for failed calls: a command's error object shows its message and never
// its code; a bare text shows the generic text; the three fixed-text callers show their
// own text for anything but an exception of the page's environment.
import { describe, expect, it } from "vitest";
import {
  APP_INFO_FAILURE_TEXT,
  DB_INIT_FAILURE_TEXT,
  GENERIC_FAILURE_TEXT,
  error_message_of,
  fixed_failure_text,
} from "./error_text.js";

describe("error_message_of", () => {
  it.each([
    [{ code: "USER_INPUT_INVALID", message: "表示名を入力してください。" }, "表示名を入力してください。"],
    [new Error("アプリ本体と通信できませんでした。"), "アプリ本体と通信できませんでした。"],
    ["invalid args `sortOrder` for command `create_staff_member`", GENERIC_FAILURE_TEXT],
    [{ code: "X" }, GENERIC_FAILURE_TEXT],
    [{ code: "X", message: 5 }, GENERIC_FAILURE_TEXT],
    [null, GENERIC_FAILURE_TEXT],
    [undefined, GENERIC_FAILURE_TEXT],
    [42, GENERIC_FAILURE_TEXT],
  ])("shows %j as %j", (failure, text) => {
    expect(error_message_of(failure)).toBe(text);
  });
});

describe("the fixed-text rule", () => {
  it("shows the fixed text for an error object and a bare text alike", () => {
    const other = { code: "AUTH_REQUIRED", message: "ロックされています。パスワードを入力して解除してください。" };
    expect(fixed_failure_text(other, DB_INIT_FAILURE_TEXT)).toBe(DB_INIT_FAILURE_TEXT);
    expect(fixed_failure_text("別の文", APP_INFO_FAILURE_TEXT)).toBe(APP_INFO_FAILURE_TEXT);
  });

  it("shows an exception's own message", () => {
    expect(fixed_failure_text(new TypeError("通信できません"), APP_INFO_FAILURE_TEXT)).toBe("通信できません");
  });
});
