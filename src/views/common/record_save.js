// Opening and saving a support record: the record opened for editing, the save flow
// with its page check, its future-date question and its double-entry question, the
// write that creates or updates the record, and the bodies of the two dialogs that ask.
// A save is busy from its first step on, so a second click (a double click on "保存する")
// while the first save is still checking for double entries starts nothing.
import { commands } from "../../core/bridge.js";
import { guarded } from "../../core/busy.js";
import { format_display_date } from "../../shared/dates.js";
import { close_dialog, open_dialog } from "../../core/dialogs.js";
import { error_message_of } from "../../shared/error_text.js";
import { provide_actions, provide_click_marks, provide_dialog, provide_flows } from "../../core/registries.js";
import { check_record_form, is_future_record_date } from "../../shared/field_checks.js";
import { make_record_form } from "../../state/form_factories.js";
import { escape_html, render_button } from "../../core/html.js";
import { load_audit_logs, load_support_records } from "../../core/loaders.js";
import { page } from "../../core/page.js";
import { render_app } from "../../core/render.js";
import { form_held, origin_shown, sent_from, tell_outcome } from "../../state/outcomes.js";
import { enter_view, lock_mark, locked_since } from "../../state/wanted_replies.js";
import { mark_record_created } from "../../state/records_part.js";
import { edit_button_click, entry_opener } from "./entry_opener.js";
import { build_support_record_input, record_form_from_detail } from "../record_form.js";
import { outcome_boxes } from "../../shared/outcome_boxes.js";

// The notice after a record was created or updated.
const SAVED_TEXT = "支援記録を保存しました。";

// The message of the preview's "それでも保存する", which saves nothing.
const PREVIEW_FORCE_SAVE_TEXT = "それでも保存する、を選んだ想定です。実際には保存していません。";

// Opens record `id` in the edit view (entry_opener.js); an opening also drops the saved
// panel of a record created before.
export const open_record_for_edit = entry_opener({
  part: (state) => state.records,
  editing_key: "editingRecordId",
  edit_view: "record-edit",
  read: (id) => commands.get_support_record(id),
  form_from_reply: record_form_from_detail,
  make_form: make_record_form,
  on_open: (records) => {
    records.savedContext = null;
  },
});

// Creates or updates the record from `input` (already checked) and handles the result.
// The reply is never dropped: the notice is always shown; while the form it was sent
// from is held, a created record starts the next form with its date and staff member,
// and while that form's view is still shown (a lock keeps it) the unsaved mark clears
// and the saved panel or the list is shown. The lists are read again in every case.
async function write_record(mode, input, origin) {
  const state = page.state;
  const { records } = state;
  records.saving = true;
  state.message = "";
  render_app();
  const form_id = origin.form.id;
  try {
    if (mode === "edit" && form_id !== null && form_id !== undefined) {
      await commands.update_support_record(form_id, input);
      state.message = SAVED_TEXT;
      if (origin_shown(state, origin, records.form)) {
        state.dirty = false;
        records.formErrors = [];
        enter_view(state, "records");
      }
    } else {
      const reply = await commands.create_support_record(input);
      state.message = SAVED_TEXT;
      if (form_held(origin, records.form)) {
        const shown = origin_shown(state, origin, records.form);
        mark_record_created(state, reply, shown);
        if (shown) {
          state.dirty = false;
          enter_view(state, "record-new");
        }
      }
    }
    await Promise.all([load_support_records(), load_audit_logs()]);
    records.saving = false;
    render_app({ reveal: outcome_boxes(`save-record-${mode}`) });
  } catch (failure) {
    // The form, the unsaved mark and the view stay, so the user can correct and retry;
    // an update refused as stale keeps its old token and stays refused until reopened.
    tell_outcome(state, origin, error_message_of(failure), (text) => {
      records.formErrors = [text];
    }, { current: records.form });
    records.saving = false;
    render_app({ reveal: outcome_boxes(`save-record-${mode}`) });
  }
}

// "それでも保存する" of the future-date and duplicate dialogs: writes the input as it was
// checked when the dialog opened, for the form the question was asked of. Nothing
// happens while another save runs.
export const write_record_form = guarded("record-save", (mode, input, origin) =>
  write_record(mode, input, origin ?? sent_from(page.state, page.state.records.form)),
);

// "保存する" in `mode` `new` or `edit`: the page's check, then the future-date question
// (a confirmed future date is written without the double-entry check), then the
// double-entry check, which excludes the record itself only when an opened record is
// saved, then the write. Busy from the first step to the last, or until a question or
// a refusal stops the flow. When the form was left or the page locked while the
// double-entry check ran, nothing is written: the form keeps its input for the next try.
export const save_record_form = guarded("record-save", async (mode) => {
  const state = page.state;
  const { records } = state;
  records.saving = true;
  const stop = (reveal = false) => {
    records.saving = false;
    render_app({ reveal: reveal ? outcome_boxes(`save-record-${mode}`) : null });
  };
  records.formErrors = check_record_form(records.form);
  if (records.formErrors.length > 0) return stop(true);
  const input = build_support_record_input(records.form);
  const origin = sent_from(state, records.form);
  const pending = { mode, input, origin };
  if (is_future_record_date(input.recordDate)) {
    open_dialog(state, { type: "future-date", pending });
    return stop();
  }
  render_app();
  const mark = lock_mark();
  let candidates;
  try {
    const exclude_id = mode === "edit" ? (records.form.id ?? null) : null;
    candidates = await commands.check_duplicate_support_record(input, exclude_id);
  } catch (failure) {
    tell_outcome(state, origin, error_message_of(failure), (text) => {
      records.formErrors = [text];
    }, { current: records.form });
    return stop(true);
  }
  if (locked_since(mark) || !origin_shown(state, origin, records.form)) return stop();
  if (Array.isArray(candidates) && candidates.length > 0) {
    open_dialog(state, { type: "duplicate", candidates, pending });
    return stop();
  }
  await write_record(mode, input, origin);
});

// The candidates of the duplicate dialog as one line of text: each its date with
// slashes, user code and display name, joined by "、" (unescaped; the caller escapes
// each part).
export function duplicate_candidate_texts(candidates) {
  return candidates.map(
    (candidate) =>
      `${format_display_date(candidate.recordDate)} ${candidate.userCode ?? ""} ${candidate.userDisplayName ?? ""}`,
  );
}

// The buttons of both questions: back to the form, or write as checked.
const QUESTION_BUTTONS = `<div class="button-row end">${render_button("plain-button", "戻って確認する", 'data-action="close-dialog"')}${render_button("primary-button", "それでも保存する", 'data-action="force-save-record"')}</div>`;

// The body of the future-date question.
export function render_future_date_body() {
  return `<p>記録日が今日より後の日付です。入力内容を確認してください。</p>${QUESTION_BUTTONS}`;
}

// The body of the double-entry question, with the candidates when there are any (the
// preview has none).
export function render_duplicate_body(state) {
  const candidates = Array.isArray(state.dialog.candidates) ? state.dialog.candidates : [];
  const target =
    candidates.length > 0
      ? `<p class="modal-target">候補: ${duplicate_candidate_texts(candidates).map(escape_html).join("、")}</p>`
      : "";
  return [
    "<p>同じ利用者、同じ日付、同じ出席区分、同じ時刻、同じ記録職員、同じ文章欄の記録が見つかりました。</p>",
    target,
    QUESTION_BUTTONS,
  ].join("");
}

provide_dialog("future-date", { title: "記録日が未来日です", body: render_future_date_body });
provide_dialog("duplicate", { title: "二重登録の可能性があります", body: render_duplicate_body });
// "それでも保存する" of the duplicate and future-date dialogs: writes the pending save
// without further checks, or for the preview shows a message only.
function force_save_record() {
  const state = page.state;
  const { type } = state.dialog;
  if (type !== "duplicate" && type !== "future-date") return undefined;
  const pending = state.dialog.pending ?? null;
  close_dialog(state);
  if (pending === null) {
    state.message = PREVIEW_FORCE_SAVE_TEXT;
    render_app();
    return undefined;
  }
  render_app();
  return write_record_form(pending.mode, pending.input, pending.origin);
}

provide_flows({ open_record_for_edit });
provide_click_marks(edit_button_click("data-record-edit", open_record_for_edit));
provide_actions({
  "save-record-new": () => save_record_form("new"),
  "save-record-edit": () => save_record_form("edit"),
  "force-save-record": force_save_record,
});
