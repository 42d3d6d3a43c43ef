// Where each action's outcome is drawn: one row per action of every screen, view and
// dialog, naming the boxes its outcome can be drawn in, in the order the reveal looks
// for them, or saying why it has none (it moves to another view or screen, opens or
// closes a dialog, or changes what the control stands in). An action's flow ends with
// `render_app({ reveal: outcome_boxes(name) })`: the drawing then brings the first of
// these boxes that stands in the page into view, clear of a form's save bar, with the
// pressed control where both fit (core/render.js), whatever older box stands above
// it; and it draws that box anew, so a repeated outcome is announced again. While a
// dialog is open (a read pressed before it opened lands under it), a box behind the
// dialog is drawn but not brought into view: the page behind stays where it is.
//
// A box is named by its mark `data-outcome="NAME"` (`outcome_mark`), which the module
// drawing it writes. Each flow clears its own earlier outcome when it starts, so of an
// action's boxes only the one of this outcome stands; "notice" (the toast) comes last,
// for an outcome told there once its own view is no longer shown, unless the toast is
// where the action's own words stand (a restore). A read a person asks for (a search, a
// reload, a status check) has the error box of its failed read as its outcome: a read
// that succeeds shows no box, and the window stays where it is.

// The boxes, by name: where each is drawn.
export const OUTCOME_BOX_PLACES = Object.freeze({
  notice: "the toast under the header (core/frames.js)",
  "operator-error": "the operator error under the header (core/frames.js)",
  "setup-error": "the password setup screen's error box (screens/lock_screens.js)",
  "unlock-error": "the unlock screen's error box (screens/lock_screens.js)",
  "operator-choice-error": "the operator dialog's error box (screens/operator.js)",
  "trial-notice-error": "the usage notice's failure of its acknowledgement (screens/usage_notice.js)",
  "app-info-error": "the application information panel's failure (views/common/info_panels.js)",
  "db-status": "the database status panel (views/common/info_panels.js)",
  "record-errors": "the record form's error list (views/record_form.js)",
  "record-saved": "the panel after a new record was saved (views/record_form.js)",
  "records-filter-errors": "the record list's filter errors (views/records_list.js)",
  "records-error": "the record list's error box of a failed read (views/records_list.js)",
  "users-error": "the user list's error box of a failed read (views/users.js)",
  "staff-list-error": "the staff list's error box of a failed read (views/staff.js)",
  "user-errors": "the user form's error list (views/user_form.js)",
  "staff-errors": "the staff form's error list, also on the initial-staff screen (shared/staff_form_errors.js)",
  "archive-notice": "the archive dialog's notice of an empty reason (views/common/archive.js)",
  "csv-filter-errors": "the CSV view's filter errors (views/csv_export.js)",
  "csv-error": "the CSV view's error box (views/csv_export.js)",
  "csv-count": "the CSV view's count panel (views/csv_export.js)",
  "backup-error": "the backup view's error box (views/backup_restore.js)",
  "backup-message": "the backup view's status line (views/backup_restore.js)",
  "backup-status": "the backup view's status panel (views/backup_restore.js)",
  "auth-error": "the security view's error box (views/security_settings.js)",
  "auth-message": "the security view's status line (views/security_settings.js)",
  "password-change-errors": "the password change's error list (views/security_settings.js)",
  "sample-error": "the sample-data panel's error box (views/test_menu.js)",
  "audit-error": "the audit view's error box (views/audit_log.js)",
});

// Each action: `boxes`, the boxes its outcome is drawn in, or `none`, why it has none.
const RECORD_SAVE = Object.freeze({ boxes: ["record-errors", "record-saved", "notice"] });
const USER_SAVE = Object.freeze({ boxes: ["user-errors", "notice"] });
const STAFF_SAVE = Object.freeze({ boxes: ["staff-errors", "notice"] });
const CSV_COUNT = Object.freeze({ boxes: ["csv-filter-errors", "csv-error", "csv-count"] });
const MOVES = Object.freeze({ none: "it shows another view or screen, from its top" });
const DIALOG = Object.freeze({ none: "it opens or closes a dialog, which takes the focus" });
const IN_PLACE = Object.freeze({ none: "it changes the panel or form the pressed control stands in" });

export const OUTCOME_BOXES = Object.freeze({
  // The screens the core draws and their dialogs.
  "setup-password": { boxes: ["setup-error"] },
  "unlock-app": { boxes: ["unlock-error"] },
  "save-initial-staff": STAFF_SAVE,
  "confirm-operator": { boxes: ["operator-choice-error", "operator-error", "notice"] },
  "clear-operator": { boxes: ["operator-choice-error", "operator-error", "notice"] },
  "acknowledge-trial-notice": { boxes: ["trial-notice-error", "app-info-error", "notice"] },
  "open-operator-dialog": DIALOG,
  "open-staff-management-from-operator": MOVES,
  "manual-lock": MOVES,
  "setup-guide-staff": MOVES,
  "setup-guide-user": MOVES,
  "setup-guide-later": DIALOG,
  "close-dialog": DIALOG,
  "leave-without-save": MOVES,
  "close-window-without-save": { none: "the window closes" },
  // The record form and the record list.
  "save-record-new": RECORD_SAVE,
  "save-record-edit": RECORD_SAVE,
  "force-save-record": RECORD_SAVE,
  "show-errors": { boxes: ["record-errors"] },
  "show-duplicate": DIALOG,
  "record-save-back-list": MOVES,
  "record-save-continue": { none: "a fresh form, the focus on the first field the next record needs" },
  "search-records": { boxes: ["records-filter-errors", "records-error"] },
  "clear-record-filters": { boxes: ["records-error"] },
  "refresh-records": { boxes: ["records-error"] },
  // Users, staff members and their archive.
  "save-user-new": USER_SAVE,
  "save-user-edit": USER_SAVE,
  "save-staff-new": STAFF_SAVE,
  "save-staff-edit": STAFF_SAVE,
  "refresh-users": { boxes: ["users-error"] },
  "refresh-staff-members": { boxes: ["staff-list-error"] },
  "confirm-archive": { boxes: ["archive-notice", "notice"] },
  // The CSV export.
  "refresh-csv-count": CSV_COUNT,
  "clear-csv-filters": CSV_COUNT,
  "export-csv": { boxes: [...CSV_COUNT.boxes, "notice"] },
  // Backup and restore.
  // A creation's and a restore's own outcome comes before the error box, which the
  // status read after a success fills when it fails: that read's failure is told there
  // too, but the action's own words are what is brought into view. A failure clears
  // the status line and the toast at its start, so it shows only in the error box.
  "create-backup": { boxes: ["backup-message", "backup-error", "notice"] },
  "inspect-backup": { boxes: ["backup-error", "backup-message"] },
  // A restore's own words are the toast's (restored; restart the application); the
  // status line under it names the safety copy.
  "confirm-restore-backup": { boxes: ["notice", "backup-error", "backup-message"] },
  "refresh-backup-status": { boxes: ["backup-error", "backup-status"] },
  // Password and automatic lock.
  "save-auto-lock": { boxes: ["auth-error", "auth-message", "notice"] },
  "save-password-change": { boxes: ["password-change-errors", "auth-message", "notice"] },
  "clear-password-change": IN_PLACE,
  // The audit log.
  "search-audit": { boxes: ["audit-error"] },
  "clear-audit-filters": { boxes: ["audit-error"] },
  // The test menu and the status panels.
  "open-sample-data-confirm": { boxes: ["notice"] },
  "confirm-sample-data": { boxes: ["sample-error", "notice"] },
  "refresh-sample-status": { boxes: ["sample-error"] },
  "mark-dirty": { boxes: ["notice"] },
  "refresh-db-status": { boxes: ["db-status"] },
  "toggle-db-details": IN_PLACE,
});

// The mark of the outcome box `name`, as markup: ` data-outcome="NAME" tabindex="-1"`.
// The box can take the focus from the page's script (never by Tab): where its reveal
// leaves the focused control out of the window, the focus goes to the box (core/render.js).
export function outcome_mark(name) {
  if (!Object.hasOwn(OUTCOME_BOX_PLACES, name)) throw new Error(`no outcome box: ${String(name)}`);
  return ` data-outcome="${name}" tabindex="-1"`;
}

// The selectors of the boxes of action `action`'s outcome, in order (empty for an
// action without one); throws for an action the table does not have.
export function outcome_boxes(action) {
  if (!Object.hasOwn(OUTCOME_BOXES, action)) throw new Error(`no outcome row for the action ${String(action)}`);
  return (OUTCOME_BOXES[action].boxes ?? []).map((name) => `[data-outcome="${name}"]`);
}
