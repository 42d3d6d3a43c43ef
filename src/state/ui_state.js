// The page's one state object. Everything the screens show lives here; the flows and
// actions change it and the page is drawn again from it. Nothing of it is stored
// anywhere, so a reload starts again from these defaults.
//
// Who writes it, one rule for every part: a part is written directly only by the modules
// that own it, listed here (the flows and actions of its concept, the loader that stores
// its replies, the input binders of core/events.js that copy typed text into its
// fields); every other module changes it only through the named transitions of the file
// given last, which its owners may use too. The page-wide fields (view, message, dirty,
// dialog, archiveReason) are every module's.
//
//   auth            screens/unlock.js, screens/operator.js, screens/startup.js,
//                   views/security_settings.js, core/lock_state.js, core/events.js;
//                   state/auth_state.js
//   appInfo         screens/startup.js, screens/usage_notice.js
//   dbStatus        core/loaders.js; state/settings_part.js
//   staff, choices  core/loaders.js
//   users           views/user_form.js (views/common/register_form.js,
//                   views/common/entry_opener.js), core/loaders.js, core/events.js;
//                   state/registers_part.js
//   staffMembers    views/staff_form.js (views/common/register_form.js,
//                   views/common/entry_opener.js), screens/initial_staff.js,
//                   core/loaders.js, core/events.js; state/registers_part.js
//   records         views/common/record_save.js (views/common/entry_opener.js),
//                   views/records_list.js, core/loaders.js, core/events.js;
//                   state/records_part.js
//   csv             views/csv_export.js, core/events.js; state/csv_part.js
//   audit           views/audit_log.js, core/loaders.js, core/events.js;
//                   state/audit_part.js
//   backup          views/backup_restore.js, core/loaders.js
//   sampleData      views/test_menu.js, core/loaders.js
//   replies         state/wanted_replies.js
//
// Who draws, the one rule of the page (the README points here): nothing in state/ draws
// or imports a module that does. A flow or an action asks for the drawing
// (core/render.js: render_app) once it has changed the state: those of screens/ and
// views/, and in core/ the loaders (core/loaders.js), the lock-state mirror
// (core/lock_state.js) and the window's close question (core/window_close.js). The named
// transitions of state/, open_dialog and close_dialog leave the drawing to their caller.
// Input never draws: the input binders of core/events.js only copy typed text, so typing
// keeps its focus and its caret; the one exception is a CSV filter changed while a count
// runs, whose flow (views/csv_export.js) draws the view's buttons usable again.
import {
  make_audit_filters,
  make_password_change_form,
  make_record_filters,
  make_record_form,
  make_staff_form,
  make_user_form,
} from "./form_factories.js";
import { make_reply_book } from "./wanted_replies.js";

// A fresh state with every default. The three record-filter sets take the month of
// `now`; nothing moves them on later.
export function make_ui_state(now = new Date()) {
  return {
    view: "home",
    message: "",
    dirty: false,
    dialog: { type: "none" },
    archiveReason: "",
    staff: [],
    choices: { attendance: [], condition: [], mood: [] },
    dbStatus: { loading: true, errorMessage: "", detailsVisible: false, value: null },
    appInfo: { loading: true, errorMessage: "", value: null },
    auth: {
      loading: true,
      checking: false,
      passwordConfigured: false,
      authenticated: false,
      waitSeconds: 0,
      autoLockMinutes: 15,
      passwordUpdatedAt: "",
      errorMessage: "",
      message: "",
      lockReason: "",
      setupPassword: "",
      setupConfirmation: "",
      unlockPassword: "",
      changeForm: make_password_change_form(),
      changeErrors: [],
      changing: false,
      currentOperator: null,
      operatorSelectId: 0,
      operatorError: "",
    },
    users: {
      loading: true,
      errorMessage: "",
      items: [],
      form: make_user_form(),
      formErrors: [],
      saving: false,
      editingUserId: null,
    },
    staffMembers: {
      loading: true,
      errorMessage: "",
      items: [],
      form: make_staff_form(),
      formErrors: [],
      saving: false,
      editingStaffId: null,
    },
    records: {
      loading: true,
      errorMessage: "",
      items: [],
      form: make_record_form(),
      formErrors: [],
      saving: false,
      editingRecordId: null,
      savedContext: null,
      filters: make_record_filters(now),
      draftFilters: make_record_filters(now),
      filterErrors: [],
    },
    csv: {
      draftFilters: make_record_filters(now),
      filterErrors: [],
      loading: false,
      exporting: false,
      count: null,
      message: "",
      errorMessage: "",
    },
    sampleData: { loading: true, installing: false, errorMessage: "", status: null },
    backup: {
      loading: true,
      creating: false,
      restoring: false,
      errorMessage: "",
      message: "",
      status: null,
      // The last backup time a creation or a restore of this view left, shown in place
      // of the status's until a status read succeeds: the creation's own time, or ""
      // where no time is known; null while the status read decides.
      lastBackupAtSinceRead: null,
    },
    audit: {
      loading: false,
      errorMessage: "",
      items: [],
      filters: make_audit_filters(),
      draftFilters: make_audit_filters(),
    },
    // Which replies are still wanted (wanted_replies.js): the page's own bookkeeping, shown nowhere.
    replies: make_reply_book(),
  };
}
