// Carrying out the archive dialog (its "無効にする") for its three kinds of entries: users,
// staff members and support records, and for the preview of the test menu. All three refuse an empty reason in the page, close the dialog,
// send the reason exactly as typed (the back end trims it and limits its length), and on
// success tell so, show the entry's list and read the lists that the change touches.
import { commands } from "../../core/bridge.js";
import { guarded } from "../../core/busy.js";
import { close_dialog } from "../../core/dialogs.js";
import { error_message_of } from "../../shared/error_text.js";
import { provide_actions } from "../../core/registries.js";
import {
  load_audit_logs,
  load_option_lists,
  load_staff_members,
  load_support_records,
  load_users,
} from "../../state/loaders.js";
import { page } from "../../core/page.js";
import { render_app } from "../../core/render.js";
import { origin_shown, sent_from } from "../../state/outcomes.js";
import { enter_view } from "../../state/wanted_replies.js";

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
  render_app();
}

// The guarded part of an archive; resolves true when the entry was archived.
const archive_entry = guarded("archive", async (kind, id, reason) => {
  const state = page.state;
  const entry = ARCHIVE_KINDS[kind];
  if (is_blank_reason(reason)) {
    // The toast lies behind the dialog: the dialog says it too, beside the reason.
    state.message = EMPTY_REASON_TEXT;
    if (state.dialog.type === "archive") state.dialog.reasonNotice = EMPTY_REASON_TEXT;
    render_app({ reveal: true });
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
    render_app({ reveal: true });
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
