// Factories of the page's forms and filter sets. Every call returns a fresh record, so
// no two fields of the page state ever share one.
import { current_month_text } from "../shared/dates.js";

// Record filters of the current month, the other three filters unset.
export function make_record_filters(now = new Date()) {
  return { month: current_month_text(now), recordDate: null, userId: null, attendanceCode: null };
}

// Record filters with all four filters unset (every month).
export function make_empty_record_filters() {
  return { month: null, recordDate: null, userId: null, attendanceCode: null };
}

// A copy of record filters with the same four values.
export function copy_record_filters(filters) {
  return {
    month: filters.month,
    recordDate: filters.recordDate,
    userId: filters.userId,
    attendanceCode: filters.attendanceCode,
  };
}

// Audit filters with all seven filters unset.
export function make_audit_filters() {
  return {
    startDate: null,
    endDate: null,
    actorStaffId: null,
    entityType: null,
    action: null,
    userId: null,
    keyword: null,
  };
}

// An empty user form for a new user, in use.
export function make_user_form() {
  return {
    id: null,
    userCode: "",
    displayName: "",
    realName: "",
    kana: "",
    note: "",
    status: "active",
    startDate: "",
    endDate: "",
  };
}

// An empty staff form for a new member; the sort order starts at 10.
export function make_staff_form() {
  return { id: null, staffCode: "", displayName: "", sortOrder: 10, memo: "", isArchived: false };
}

// An empty password-change form.
export function make_password_change_form() {
  return { currentPassword: "", newPassword: "", newPasswordConfirmation: "" };
}

// An empty support-record form. With a context (the record just saved) it keeps that
// record's date and recording staff member, and nothing else.
export function make_record_form(context = null) {
  const date = context && typeof context.recordDate === "string" ? context.recordDate : "";
  const staff_id = context && typeof context.staffId === "number" ? context.staffId : 0;
  return {
    id: null,
    userId: 0,
    recordDate: date,
    attendanceCode: "",
    startTime: "",
    endTime: "",
    workContent: "",
    conditionCode: "",
    moodCode: "",
    personWords: "",
    achievements: "",
    difficulties: "",
    staffSupport: "",
    nextNote: "",
    staffId: staff_id,
    expectedUpdatedAt: null,
    createdAt: "",
    updatedAt: "",
    staffNameSnapshot: "",
  };
}
