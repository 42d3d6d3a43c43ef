// The page's one state object. Everything the screens show lives here; every action
// changes it and then draws the page again from it. Nothing of it is stored anywhere, so
// a reload starts again from these defaults.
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
