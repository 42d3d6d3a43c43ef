// The loaders of the page's lists and status records. Each marks its part of the state
// as loading, draws, reads through its command, stores the reply or the failure text,
// clears the mark and draws again. A reply is stored only while it answers the newest
// request of its loader and no lock came in between (standing.js); an older reply is
// dropped and the newer request finishes the part. None of them throws, so a bulk load
// always ends.
import { commands } from "./bridge.js";
import { DB_INIT_FAILURE_TEXT, error_message_of, fixed_failure_text } from "./error_text.js";
import { page } from "./page.js";
import { render_app } from "./render.js";
import { stands, take_ticket } from "./standing.js";

// Runs loader `kind`: `part` (with loading and errorMessage) is marked, `read()` sent,
// and `store(reply)` or `fail(failure)` applied while the request still stands.
async function load(kind, part, read, store, fail) {
  const ticket = take_ticket({ kind, view: false });
  part.loading = true;
  part.errorMessage = "";
  render_app();
  let reply;
  let failure = null;
  try {
    reply = await read();
  } catch (error) {
    failure = { error };
  }
  if (!stands(ticket)) return;
  if (failure) fail(failure.error);
  else store(reply);
  part.loading = false;
  render_app();
}

// Reads the database status; a failure shows the fixed initialisation text.
export function load_database_status() {
  const { dbStatus } = page.state;
  return load(
    "database-status",
    dbStatus,
    () => commands.get_database_status(),
    (reply) => {
      dbStatus.value = reply;
    },
    (failure) => {
      dbStatus.value = null;
      dbStatus.errorMessage = fixed_failure_text(failure, DB_INIT_FAILURE_TEXT);
    },
  );
}

// Reads the sample-data status; a failure forgets the previous one.
export function load_sample_data_status() {
  const { sampleData } = page.state;
  return load(
    "sample-data-status",
    sampleData,
    () => commands.get_sample_data_status(),
    (reply) => {
      sampleData.status = reply;
    },
    (failure) => {
      sampleData.status = null;
      sampleData.errorMessage = error_message_of(failure);
    },
  );
}

// Reads the backup status; a failure keeps the previous one.
export function load_backup_status() {
  const { backup } = page.state;
  return load(
    "backup-status",
    backup,
    () => commands.get_backup_status(),
    (reply) => {
      backup.status = reply;
    },
    (failure) => {
      backup.errorMessage = error_message_of(failure);
    },
  );
}

// Reads one list into `part.items`; a failure keeps the rows read before.
function load_list(kind, part, read) {
  return load(
    kind,
    part,
    read,
    (items) => {
      part.items = items;
    },
    (failure) => {
      part.errorMessage = error_message_of(failure);
    },
  );
}

// Reads the active users.
export function load_users() {
  return load_list("users", page.state.users, () => commands.list_users());
}

// Reads every staff member, archived ones included.
export function load_staff_members() {
  return load_list("staff-members", page.state.staffMembers, () => commands.list_staff_members());
}

// Reads the support records of the applied filters.
export function load_support_records() {
  const { records } = page.state;
  return load_list("support-records", records, () => commands.list_support_records(records.filters));
}

// Reads the audit entries of the applied filters.
export function load_audit_logs() {
  const { audit } = page.state;
  return load_list("audit-logs", audit, () => commands.list_audit_logs(audit.filters));
}

// Reads the active staff options and the three choice lists at once. Only when all four
// succeed are they stored; otherwise the record list shows the failure and the previous
// lists stay.
export async function load_option_lists() {
  const state = page.state;
  const ticket = take_ticket({ kind: "option-lists", view: false });
  let lists = null;
  let failure = null;
  try {
    lists = await Promise.all([
      commands.list_staff_options(),
      commands.list_choice_options("attendance"),
      commands.list_choice_options("condition"),
      commands.list_choice_options("mood"),
    ]);
  } catch (error) {
    failure = { error };
  }
  if (!stands(ticket)) return;
  if (failure) {
    state.records.errorMessage = error_message_of(failure.error);
  } else {
    const [staff, attendance, condition, mood] = lists;
    state.staff = staff;
    state.choices = { attendance, condition, mood };
  }
  render_app();
}

// The loaders that the bulk load after unlocking and a restore both run, started
// together; resolves when all have ended (each catches its own failure).
export function load_every_list() {
  return Promise.all([
    load_database_status(),
    load_backup_status(),
    load_users(),
    load_staff_members(),
    load_option_lists(),
    load_support_records(),
    load_sample_data_status(),
    load_audit_logs(),
  ]);
}
