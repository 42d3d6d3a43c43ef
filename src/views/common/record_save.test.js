// @vitest-environment happy-dom
// Saving a support record on a page bound to a stand-in root and a scripted bridge: the
// argument built from the form, the order of the page check, the future-date question
// and the double-entry check, the record excluded from that check only in edit mode, a
// double click that saves once, a stale update that stays refused, and the two dialogs.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { make_record_form } from "../../state/form_factories.js";
import { page } from "../../core/page.js";
import { render_screen } from "../../core/render.js";
import { scripted_page } from "../../testing/scripted_page.js";
import { make_ui_state } from "../../state/ui_state.js";
import { build_support_record_input, record_form_from_detail } from "../record_form.js";
import {
  open_record_for_edit,
  render_duplicate_body,
  save_record_form,
  write_record_form,
} from "./record_save.js";

// A SupportRecordDetail as the back end returns it.
function detail(changes = {}) {
  return {
    id: 12,
    userId: 3,
    recordDate: "2024-05-10",
    attendanceCode: "present",
    startTime: "10:00",
    endTime: "15:00",
    workContent: "軽作業",
    conditionCode: "good",
    moodCode: "stable",
    personWords: "",
    achievements: "",
    difficulties: "",
    staffSupport: "",
    nextNote: "",
    staffId: 1,
    staffNameSnapshot: "職員A",
    createdAt: "2024-05-10 01:00:00.000",
    updatedAt: "2024-05-10 02:00:00.000",
    ...changes,
  };
}

// A form that passes the page's check, dated `date`.
function filled_form(date = "2024-05-10") {
  return { ...make_record_form(), userId: 3, recordDate: date, attendanceCode: "present", conditionCode: "good", moodCode: "stable", staffId: 1, workContent: "軽作業" };
}

describe("build_support_record_input", () => {
  it("sends the texts untrimmed and null as the token of a new record", () => {
    const form = { ...filled_form(), workContent: "  軽作業  " };
    const input = build_support_record_input(form);
    expect(Object.keys(input)).toEqual([
      "userId", "recordDate", "attendanceCode", "startTime", "endTime", "workContent", "conditionCode",
      "moodCode", "personWords", "achievements", "difficulties", "staffSupport", "nextNote", "staffId",
      "expectedUpdatedAt",
    ]);
    expect(input.workContent).toBe("  軽作業  ");
    expect(input.expectedUpdatedAt).toBeNull();
  });

  it("sends the loaded change time of an opened record as its token", () => {
    const form = record_form_from_detail(detail());
    expect(form).toMatchObject({ id: 12, staffNameSnapshot: "職員A", expectedUpdatedAt: "2024-05-10 02:00:00.000" });
    expect(build_support_record_input(form).expectedUpdatedAt).toBe("2024-05-10 02:00:00.000");
    expect(build_support_record_input({ ...form, updatedAt: "" }).expectedUpdatedAt).toBe("2024-05-10 02:00:00.000");
  });
});

describe("the duplicate dialog", () => {
  it("lists each candidate by date, user code and name, escaped, and none for the preview", () => {
    const state = make_ui_state();
    state.dialog = {
      type: "duplicate",
      candidates: [
        { id: 1, recordDate: "2024-05-10", userCode: "U-0001", userDisplayName: "<b>A</b>" },
        { id: 2, recordDate: "2024-05-09", userCode: "U-0002", userDisplayName: "B" },
      ],
      pending: null,
    };
    expect(render_duplicate_body(state)).toContain(
      '<p class="modal-target">候補: 2024/05/10 U-0001 &lt;b&gt;A&lt;/b&gt;、2024/05/09 U-0002 B</p>',
    );
    state.dialog.candidates = [];
    expect(render_duplicate_body(state)).not.toContain("modal-target");
  });
});

// The scripted bridge: each command answers through `answers[command]` (a function of
// the arguments returning a value or a promise; a thrown value is the failure), and
// every call is recorded in `sent` (see scripted_page.js).
let sent;
let answers;
let sent_names;

beforeEach(() => {
  let state;
  ({ state, sent, answers, sent_names } = scripted_page({
    today: new Date(),
    answers: {
      list_support_records: () => [],
      list_audit_logs: () => [],
      check_duplicate_support_record: () => [],
      create_support_record: (args) => detail({ id: 20, recordDate: args.input.recordDate, staffId: args.input.staffId }),
      update_support_record: () => detail(),
    },
  }));
  state.records.loading = false;
  state.staff = [{ id: 1, staffCode: "S-1", displayName: "職員A" }];
});

afterEach(() => vi.unstubAllGlobals());


// Today's local date moved by `days`, as YYYY-MM-DD.
function local_date(days) {
  const date = new Date();
  date.setDate(date.getDate() + days);
  const pad = (number) => String(number).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

describe("save_record_form", () => {
  it("stops at the page's check with every failure and sends nothing", async () => {
    const { records } = page.state;
    page.state.view = "record-new";
    await save_record_form("new");
    expect(sent).toEqual([]);
    expect(records.formErrors).toHaveLength(7);
    expect(records.saving).toBe(false);
  });

  it("checks a new record with excludeId null, creates it and starts again from its date and staff", async () => {
    const state = page.state;
    const { records } = state;
    state.view = "record-new";
    state.dirty = true;
    records.form = { ...filled_form(local_date(0)), id: 99 };
    await save_record_form("new");
    expect(sent_names()).toEqual(["check_duplicate_support_record", "create_support_record", "list_support_records", "list_audit_logs"]);
    expect(sent[0][1].excludeId).toBeNull();
    expect(state.message).toBe("支援記録を保存しました。");
    expect(records.savedContext).toEqual({ recordDate: local_date(0), staffId: 1 });
    expect(records.form).toEqual(make_record_form({ recordDate: local_date(0), staffId: 1 }));
    expect(state.dirty).toBe(false);
    expect(state.view).toBe("record-new");
    expect(records.saving).toBe(false);
  });

  it("excludes the opened record from the check in edit mode and shows the list after the update", async () => {
    const state = page.state;
    state.view = "record-edit";
    state.records.form = record_form_from_detail(detail({ recordDate: local_date(0) }));
    await save_record_form("edit");
    expect(sent[0][1].excludeId).toBe(12);
    expect(sent[1]).toEqual(["update_support_record", { id: 12, input: build_support_record_input(state.records.form) }]);
    expect(state.view).toBe("records");
    expect(state.message).toBe("支援記録を保存しました。");
  });

  it("asks about a future date without the double-entry check, and writes it when confirmed", async () => {
    const state = page.state;
    state.view = "record-new";
    state.records.form = filled_form(local_date(1));
    await save_record_form("new");
    expect(sent).toEqual([]);
    expect(state.dialog.type).toBe("future-date");
    expect(state.records.saving).toBe(false);
    const { mode, input } = state.dialog.pending;
    await write_record_form(mode, input);
    expect(sent_names()).toEqual(["create_support_record", "list_support_records", "list_audit_logs"]);
  });

  it("asks about double entries and writes nothing until confirmed", async () => {
    const state = page.state;
    const candidate = { id: 5, recordDate: local_date(0), userCode: "U-0003", userDisplayName: "C" };
    answers.check_duplicate_support_record = () => [candidate];
    state.view = "record-new";
    state.records.form = filled_form(local_date(0));
    await save_record_form("new");
    expect(sent_names()).toEqual(["check_duplicate_support_record"]);
    expect(state.dialog).toMatchObject({ type: "duplicate", candidates: [candidate], pending: { mode: "new" } });
    expect(state.records.saving).toBe(false);
  });

  it("shows the record store's refusal of the check as the only error", async () => {
    const state = page.state;
    answers.check_duplicate_support_record = () => {
      throw { code: "RECORD_INPUT_INVALID", message: "開始時刻を正しい時刻で入力してください。" };
    };
    state.records.form = filled_form(local_date(0));
    await save_record_form("new");
    expect(state.records.formErrors).toEqual(["開始時刻を正しい時刻で入力してください。"]);
    expect(sent_names()).toEqual(["check_duplicate_support_record"]);
    expect(state.records.saving).toBe(false);
  });

  it("saves once when clicked twice while the double-entry check runs", async () => {
    const state = page.state;
    let answer_check;
    answers.check_duplicate_support_record = () => new Promise((resolve) => { answer_check = resolve; });
    state.view = "record-new";
    state.records.form = filled_form(local_date(0));
    const first = save_record_form("new");
    expect(state.records.saving).toBe(true);
    expect(render_screen(state).html).toContain("保存中");
    const second = save_record_form("new");
    await Promise.resolve();
    answer_check([]);
    await Promise.all([first, second]);
    expect(sent_names().filter((name) => name === "check_duplicate_support_record")).toHaveLength(1);
    expect(sent_names().filter((name) => name === "create_support_record")).toHaveLength(1);
  });

  it("keeps refusing a stale update with the same token until the record is reopened", async () => {
    const state = page.state;
    const stale = { code: "RECORD_STALE", message: "ほかの操作で記録が更新されています。一覧から開き直してください。" };
    answers.update_support_record = () => {
      throw stale;
    };
    answers.get_support_record = () => detail({ recordDate: local_date(0), updatedAt: "2024-05-10 03:00:00.000" });
    state.view = "record-edit";
    state.records.form = record_form_from_detail(detail({ recordDate: local_date(0) }));
    state.dirty = true;
    for (let attempt = 0; attempt < 2; attempt += 1) {
      await save_record_form("edit");
      expect(state.records.formErrors).toEqual([stale.message]);
      expect(state.view).toBe("record-edit");
      expect(state.dirty).toBe(true);
    }
    const tokens = sent.filter(([name]) => name === "update_support_record").map(([, args]) => args.input.expectedUpdatedAt);
    expect(tokens).toEqual(["2024-05-10 02:00:00.000", "2024-05-10 02:00:00.000"]);
    await open_record_for_edit(12);
    expect(build_support_record_input(state.records.form).expectedUpdatedAt).toBe("2024-05-10 03:00:00.000");
  });
});

describe("open_record_for_edit", () => {
  it("asks first with unsaved input and remembers the record", async () => {
    const state = page.state;
    state.view = "record-new";
    state.dirty = true;
    await open_record_for_edit(12);
    expect(sent).toEqual([]);
    expect(state.dialog).toEqual({ type: "unsaved", nextView: "record-edit" });
    expect(state.records.editingRecordId).toBe(12);
    expect(state.view).toBe("record-new");
  });

  it("leaves a blank form with the failure text when the record cannot be read", async () => {
    const state = page.state;
    answers.get_support_record = () => {
      throw { code: "RECORD_NOT_FOUND", message: "対象の支援記録が見つかりませんでした。一覧を再確認してください。" };
    };
    state.records.form = filled_form();
    await open_record_for_edit(12);
    expect(state.view).toBe("record-edit");
    expect(state.records.form).toEqual(make_record_form());
    expect(state.records.formErrors).toEqual(["対象の支援記録が見つかりませんでした。一覧を再確認してください。"]);
    expect(state.records.loading).toBe(false);
  });
});
