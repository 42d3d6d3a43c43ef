// The archive dialog, whole: opening it from the archive button of a user, a staff
// member or a support record (and of the test menu's preview), its heading and body,
// and carrying out its "無効にする". All three kinds refuse an empty reason in the page,
// close the dialog, send the reason exactly as typed (the back end trims it and limits
// its length), and on success tell so, show the entry's list and read the lists that
// the change touches.
import { commands } from "../../core/bridge.js";
import { guarded } from "../../core/busy.js";
import { close_dialog, open_dialog } from "../../core/dialogs.js";
import { error_message_of } from "../../shared/error_text.js";
import { provide_actions, provide_click_marks, provide_dialog } from "../../core/registries.js";
import { id_of } from "../../core/markup_marks.js";
import {
  load_audit_logs,
  load_option_lists,
  load_staff_members,
  load_support_records,
  load_users,
} from "../../core/loaders.js";
import { page } from "../../core/page.js";
import { render_app } from "../../core/render.js";
import { origin_shown, sent_from } from "../../state/outcomes.js";
import { enter_view } from "../../state/wanted_replies.js";
import {
  escape_html,
  invalid_marks,
  render_button,
  render_button_row,
  render_error_block,
  render_field,
  render_textarea,
} from "../../core/html.js";
import { outcome_boxes } from "../../shared/outcome_boxes.js";

// Told when the reason is missing; the dialog stays open with what was typed.
export const EMPTY_REASON_TEXT = "無効化理由を入力してください。";

// The message of the preview's "無効にする", which changes no data.
const PREVIEW_ARCHIVE_TEXT = "無効にしました、という仮メッセージです。実際のデータは変更していません。";

// Per kind: the dialog's key of the entry's id, the command, the notice of success, the
// list view shown afterwards, and the reads started together once the entry is archived.
const ARCHIVE_KINDS = Object.freeze({
  user: {
    id_key: "userId",
    archive: (id, reason) => commands.archive_user(id, reason),
    success: "無効にしました。通常の一覧には表示されなくなりました。",
    view: "users",
    reloads: () => [load_users(), load_audit_logs()],
  },
  record: {
    id_key: "recordId",
    archive: (id, reason) => commands.archive_support_record(id, reason),
    success: "無効にしました。通常の一覧には表示されなくなりました。",
    view: "records",
    reloads: () => [load_support_records(), load_audit_logs()],
  },
  staff: {
    id_key: "staffId",
    archive: (id, reason) => commands.archive_staff_member(id, reason),
    success: "職員を無効にしました。新規記録の職員候補には表示されません。",
    view: "staff",
    reloads: () => [load_staff_members(), load_option_lists(), load_audit_logs()],
  },
});

// True when `reason` holds nothing but white space (ideographic spaces included).
export function is_blank_reason(reason) {
  return typeof reason !== "string" || reason.trim() === "";
}

// The form of the view shown, whose entry an archive from its edit view drops.
function form_of_view(state) {
  if (state.view === "user-edit") return state.users.form;
  if (state.view === "staff-edit") return state.staffMembers.form;
  if (state.view === "record-edit") return state.records.form;
  return null;
}

// Archives entry `id` of `kind` with `reason`, then reads the lists the change touches
// again. The outcome is never dropped and goes to the toast. While the view it was
// sent from is still shown (with the same form, for an edit view; a lock keeps both),
// the entry's list is shown and the unsaved input of that view is dropped; otherwise
// what the user sees now stays, and the lists are read again all the same. Only the
// archive itself is guarded (the dialog has no busy look): another archive can start
// while the lists load.
async function confirm_archive_of(kind, id, reason) {
  if (await archive_entry(kind, id, reason)) await Promise.all(ARCHIVE_KINDS[kind].reloads());
  render_app({ reveal: outcome_boxes("confirm-archive") });
}

// The guarded part of an archive; resolves true when the entry was archived.
const archive_entry = guarded("archive", async (kind, id, reason) => {
  const state = page.state;
  const entry = ARCHIVE_KINDS[kind];
  if (is_blank_reason(reason)) {
    // The toast lies behind the dialog: the dialog says it too, beside the reason.
    state.message = EMPTY_REASON_TEXT;
    if (state.dialog.type === "archive") state.dialog.reasonNotice = EMPTY_REASON_TEXT;
    render_app({ reveal: outcome_boxes("confirm-archive") });
    return false;
  }
  close_dialog(state);
  state.archiveReason = "";
  state.message = "";
  render_app();
  const origin = sent_from(state, form_of_view(state));
  try {
    await entry.archive(id, reason);
    state.message = entry.success;
    if (origin_shown(state, origin, form_of_view(state))) {
      state.dirty = false;
      enter_view(state, entry.view);
    }
    return true;
  } catch (failure) {
    state.message = error_message_of(failure);
    render_app({ reveal: outcome_boxes("confirm-archive") });
    return false;
  }
});

// Archives user `id`.
export function confirm_user_archive(id, reason) {
  return confirm_archive_of("user", id, reason);
}

// Archives support record `id`.
export function confirm_record_archive(id, reason) {
  return confirm_archive_of("record", id, reason);
}

// Archives staff member `id`.
export function confirm_staff_archive(id, reason) {
  return confirm_archive_of("staff", id, reason);
}

// "無効にする" of the archive dialog: the archive of its target with the reason typed,
// or for the preview a message only.
function confirm_archive() {
  const state = page.state;
  const { dialog } = state;
  if (dialog.type !== "archive") return undefined;
  const kind = Object.hasOwn(ARCHIVE_KINDS, dialog.target) ? ARCHIVE_KINDS[dialog.target] : null;
  if (kind && typeof dialog[kind.id_key] === "number") {
    return confirm_archive_of(dialog.target, dialog[kind.id_key], state.archiveReason);
  }
  close_dialog(state);
  state.message = PREVIEW_ARCHIVE_TEXT;
  render_app();
  return undefined;
}

provide_actions({ "confirm-archive": confirm_archive });

// The archive confirmation: the target's label (read back from the markup, so escaped
// again here), what archiving means, the reason box except for the preview with the
// notice of an empty reason, and cancel / archive.
function render_archive_dialog_body(state) {
  const { dialog } = state;
  // The reason field, while the notice of an empty reason stands, is marked as failing
  // and described by it, as every field of a form with an error is.
  const failing = dialog.reasonNotice ? invalid_marks("archive-notice", [dialog.reasonNotice], ["reason"], "reason") : "";
  const reason =
    dialog.target === "mock"
      ? ""
      : render_field(
          "無効化理由",
          render_textarea(`data-archive-reason="true" rows="3" maxlength="200"${failing}`, state.archiveReason),
          true,
          "1文字以上200文字以内です。履歴に保存されます。",
        );
  // The notice of a refused press (an empty reason) stands beside the reason, in the
  // words of the toast that the dialog covers.
  const notice = dialog.reasonNotice
    ? render_error_block(null, dialog.reasonNotice, { outcome: "archive-notice" })
    : "";
  return [
    `<p class="modal-target">対象: ${escape_html(dialog.label)}</p>`,
    "<p>このデータを無効にします。<br>通常の一覧には表示されなくなります。<br>初期版では、画面から元に戻すことはできません。</p>",
    reason,
    notice,
    render_button_row([
      render_button("plain-button", "キャンセル", 'data-action="close-dialog"'),
      render_button("danger-button", "無効にする", 'data-action="confirm-archive"'),
    ]),
  ].join("");
}

provide_dialog("archive", { title: "無効化確認", body: render_archive_dialog_body });

// The archive buttons of the three kinds of entries: attribute of the id, attribute of
// the label, the dialog's key of the id, the label when none is given. The preview's
// button (`mock`) carries its label in its own mark and no id.
const ARCHIVE_TARGETS = Object.freeze({
  user: { id_attribute: "data-user-archive", label_attribute: "data-user-label", id_key: "userId", label: "この利用者" },
  record: { id_attribute: "data-record-archive", label_attribute: "data-record-label", id_key: "recordId", label: "この支援記録" },
  staff: { id_attribute: "data-staff-archive", label_attribute: "data-staff-label", id_key: "staffId", label: "この職員" },
});

// Opens the archive dialog for the preview's button `preview`.
function open_archive_preview(preview) {
  open_dialog(page.state, { type: "archive", label: preview.getAttribute("data-archive"), target: "mock" });
  render_app();
  return true;
}

// Opens the archive dialog for the archive button `element` of `kind` ("user", "record"
// or "staff") when it holds an id; true when it did.
function open_archive_of(kind, element) {
  const marks = ARCHIVE_TARGETS[kind];
  const id = id_of(element.getAttribute(marks.id_attribute));
  if (id === null) return false;
  const label = element.hasAttribute(marks.label_attribute) ? element.getAttribute(marks.label_attribute) : marks.label;
  open_dialog(page.state, { type: "archive", label, target: kind, [marks.id_key]: id });
  render_app();
  return true;
}

provide_click_marks({
  "data-archive": open_archive_preview,
  ...Object.fromEntries(
    Object.entries(ARCHIVE_TARGETS).map(([kind, marks]) => [marks.id_attribute, (element) => open_archive_of(kind, element)]),
  ),
});
