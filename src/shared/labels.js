// Code -> label tables of the page: user states and the entity types and actions of the
// audit log. An audit code the tables do not know is shown as the code itself.

// User state code -> label, in the order the user form offers them.
export const USER_STATUS_LABELS = Object.freeze({
  active: "利用中",
  paused: "休止中",
  ended: "利用終了",
});

const AUDIT_ENTITY_LABELS = Object.freeze({
  support_record: "支援記録",
  user: "利用者",
  staff: "職員",
  setting: "設定",
  backup: "バックアップ",
  restore: "復元",
  sample_data: "サンプルデータ",
});

const AUDIT_ACTION_LABELS = Object.freeze({
  create: "登録",
  update: "変更",
  archive: "無効化",
  setting_update: "設定変更",
  backup: "バックアップ",
  restore: "復元",
});

// The label of `code` in `table`, or the code itself when the table has none.
function label_or_code(table, code) {
  return typeof code === "string" && Object.hasOwn(table, code) ? table[code] : code;
}

// The label of a user state.
export function user_status_label(code) {
  return label_or_code(USER_STATUS_LABELS, code);
}

// The label of an audit entry's entity type.
export function audit_entity_label(code) {
  return label_or_code(AUDIT_ENTITY_LABELS, code);
}

// The label of an audit entry's action.
export function audit_action_label(code) {
  return label_or_code(AUDIT_ACTION_LABELS, code);
}
