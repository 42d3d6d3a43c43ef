// The page's side of the command interface: one generic call through the bridge object
// that the host injects, and one thin wrapper per command that passes its positional
// arguments under the command's fixed keys. The wrappers are built from one table.

// Told when the page finds no bridge to call; the same words as the bridge's own
// transport failure, so the user sees one text for "the back end cannot be reached".
export const MISSING_BRIDGE_TEXT = "アプリ本体と通信できませんでした。アプリを再起動してください。";

// Calls `command` through the host's bridge with the argument object (empty when none)
// and returns its promise unchanged: it resolves with the reply and rejects with the
// failure value, and is counted in flight until it does. Without a usable bridge the
// promise rejects with an Error, so callers see a failure like any other and never a
// thrown exception.
export function invoke_command(command, args = {}, options) {
  const bridge = globalThis.window?.torvanelis;
  if (!bridge || typeof bridge.invoke !== "function") {
    return Promise.reject(new Error(MISSING_BRIDGE_TEXT));
  }
  let reply;
  try {
    reply = bridge.invoke(command, args, options);
  } catch (error) {
    return Promise.reject(error);
  }
  in_flight += 1;
  Promise.resolve(reply).then(landed, landed);
  return reply;
}

// How many calls have not answered yet: a control disabled while its command runs
// gets the focus back once it answers (focus_return.js).
let in_flight = 0;

function landed() {
  in_flight -= 1;
}

// The number of calls sent that have not answered yet.
export function commands_in_flight() {
  return in_flight;
}

// Every command the page calls, with its argument keys in order. The command layer has
// one command more (`get_current_operator`), which the page never needs.
export const COMMAND_ARGUMENT_KEYS = Object.freeze({
  get_app_info: [],
  acknowledge_trial_notice: [],
  list_audit_logs: ["filters"],
  get_audit_log: ["id"],
  get_backup_status: [],
  create_backup: [],
  inspect_backup: [],
  restore_backup: ["token"],
  get_database_status: [],
  get_sample_data_status: [],
  install_sample_data: [],
  get_auth_state: [],
  setup_password: ["input"],
  unlock_app: ["password"],
  lock_app: [],
  set_current_operator: ["staffId"],
  clear_current_operator: [],
  change_password: ["input"],
  set_auto_lock_minutes: ["minutes"],
  list_staff_members: [],
  get_staff_member: ["id"],
  create_staff_member: ["input"],
  create_initial_staff_member: ["input"],
  update_staff_member: ["id", "input"],
  archive_staff_member: ["id", "reason"],
  list_support_records: ["filters"],
  get_support_record: ["id"],
  create_support_record: ["input"],
  update_support_record: ["id", "input"],
  archive_support_record: ["id", "reason"],
  list_staff_options: [],
  list_choice_options: ["category"],
  check_duplicate_support_record: ["input", "excludeId"],
  count_support_records_for_export: ["filters"],
  export_support_records_csv: ["filters"],
  list_users: [],
  get_user: ["id"],
  create_user: ["input"],
  update_user: ["id", "input"],
  archive_user: ["id", "reason"],
});

// The argument object of one call. A value left out is sent as JSON null rather than
// dropped, so every key the command declares is always present.
function argument_object(keys, values) {
  const args = {};
  keys.forEach((key, index) => {
    args[key] = values[index] === undefined ? null : values[index];
  });
  return args;
}

// One asynchronous wrapper per command, named after it: `commands.get_user(5)` sends
// `get_user` with `{id: 5}`; `commands.check_duplicate_support_record(input, null)`
// sends `excludeId` as null.
export const commands = Object.freeze(
  Object.fromEntries(
    Object.entries(COMMAND_ARGUMENT_KEYS).map(([command, keys]) => [
      command,
      (...values) => invoke_command(command, argument_object(keys, values)),
    ]),
  ),
);
