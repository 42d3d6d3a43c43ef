// The factories of forms and filter sets, and the local date texts they use: fresh
// records every time, the current month from the local clock, and the few defaults
// that differ from "empty".
import { describe, expect, it } from "vitest";
import { current_month_text, format_display_date, today_text } from "../shared/dates.js";
import {
  copy_record_filters,
  make_record_filters,
  make_record_form,
  make_staff_form,
} from "./form_factories.js";
import { make_ui_state } from "./ui_state.js";

describe("local date texts", () => {
  it("writes the local month and day with two digits", () => {
    expect(current_month_text(new Date(2024, 4, 31, 23, 59))).toBe("2024-05");
    expect(today_text(new Date(2024, 0, 5, 0, 1))).toBe("2024-01-05");
  });

  it("shows stored dates with slashes", () => {
    expect(format_display_date("2024-05-01")).toBe("2024/05/01");
  });
});

describe("factories", () => {
  it("starts the record filters of a fresh page at the current month", () => {
    const now = new Date(2024, 10, 3);
    const state = make_ui_state(now);
    expect(state.records.filters).toEqual({ month: "2024-11", recordDate: null, userId: null, attendanceCode: null });
    expect(state.records.draftFilters).toEqual(state.records.filters);
    expect(state.csv.draftFilters).toEqual(state.records.filters);
    expect(state.records.filters).not.toBe(state.records.draftFilters);
    expect(state.records.draftFilters).not.toBe(state.csv.draftFilters);
  });

  it("copies filters into a new record", () => {
    const filters = make_record_filters(new Date(2024, 0, 1));
    const copy = copy_record_filters(filters);
    expect(copy).toEqual(filters);
    expect(copy).not.toBe(filters);
  });

  it("starts the staff form at sort order 10", () => {
    expect(make_staff_form().sortOrder).toBe(10);
    expect(make_staff_form()).not.toBe(make_staff_form());
  });

  it("keeps only the saved record's date and staff member in a new record form", () => {
    const form = make_record_form({ recordDate: "2024-05-10", staffId: 3 });
    expect(form).toEqual({ ...make_record_form(), recordDate: "2024-05-10", staffId: 3 });
    expect(make_record_form()).toMatchObject({ recordDate: "", staffId: 0, userId: 0, expectedUpdatedAt: null });
  });
});
