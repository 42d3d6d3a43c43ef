// The audit filters as the page sends and checks them: texts trimmed and emptied to null,
// ids kept only above 0, and the first failing date rule in the fixed order.
import { describe, expect, it } from "vitest";
import { make_audit_filters } from "../state/form_factories.js";
import { audit_filter_failure, normalize_audit_filters } from "./audit_log.js";

// Audit filters with `values` set and the rest unset.
function filters(values) {
  return { ...make_audit_filters(), ...values };
}

describe("normalize_audit_filters", () => {
  it("trims the texts, empties blank ones to null and keeps only ids above 0", () => {
    expect(
      normalize_audit_filters(
        filters({ startDate: " 2024-05-01 ", endDate: "", entityType: "user", action: "  ", keyword: "  職員A  ", actorStaffId: 0, userId: 3 }),
      ),
    ).toEqual({
      startDate: "2024-05-01",
      endDate: null,
      actorStaffId: null,
      entityType: "user",
      action: null,
      userId: 3,
      keyword: "職員A",
    });
    expect(normalize_audit_filters(filters({ actorStaffId: -1, userId: Number.NaN }))).toEqual(make_audit_filters());
  });
});

describe("audit_filter_failure", () => {
  it.each([
    [{}, null],
    [{ startDate: "2024-05-01", endDate: "2024-05-01" }, null],
    [{ startDate: "2024-02-30" }, "開始日を正しい日付で入力してください。"],
    [{ startDate: "2024/05/01", endDate: "bad" }, "開始日を正しい日付で入力してください。"],
    [{ endDate: "2024-13-01" }, "終了日を正しい日付で入力してください。"],
    [{ startDate: "2024-05-02", endDate: "2024-05-01" }, "終了日は開始日以降の日付にしてください。"],
  ])("for %j gives %j", (values, failure) => {
    expect(audit_filter_failure(normalize_audit_filters(filters(values)))).toBe(failure);
  });
});
