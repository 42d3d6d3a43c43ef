// The loaders of the page's lists and status records. Each marks its part of the state
// as loading, draws, reads through its command, stores the reply or the failure text,
// clears the mark and draws again. A reply is stored only while it answers the newest
// request of its loader and no lock came in between (wanted_replies.js); an older reply
// is dropped and the newer request finishes the part, and a reply dropped by a lock
// still ends the mark (the bulk load after the unlock reads the list again). None of
// them throws, so a bulk load always ends. In the bulk load each loader stores its reply
// when it comes but leaves the drawing to the bulk load, which draws once when all have
// answered: replies that land in different frames would otherwise draw the page once
// each.
import { commands } from "./bridge.js";
import { DB_INIT_FAILURE_TEXT, error_message_of, fixed_failure_text } from "../shared/error_text.js";
import { page } from "./page.js";
import { render_app } from "./render.js";
import { finish_read, read_wanted, start_read } from "../state/wanted_replies.js";

// Sends the read `read()` of `kind` with a ticket (`options` as start_read takes them)
// and resolves, never rejecting, with what came of it: `wanted`, whether its reply is
// still wanted; `newest`, whether it was the newest request of its kind, which ends the
// kind's loading mark whatever became of its reply; and `reply`, or `failure` ({error},
// the rejection value; null for a reply). Every read of the page goes through here.
export async function read_with_ticket(kind, read, options = {}) {
  const ticket = start_read(kind, options);
  let reply;
  let failure = null;
  try {
    reply = await read();
  } catch (error) {
    failure = { error };
  }
  const wanted = read_wanted(ticket);
  const newest = finish_read(ticket);
  return { wanted, newest, reply, failure };
}

// How a loader draws: with `draw_reply` false it stores its reply without a drawing (the
// caller draws); `reveal`, the outcome boxes of the action that asked for the read
// (shared/outcome_boxes.js), brings its failure into view with the pressed control
// where both fit, instead of sending the window to the top. A read that succeeds
// leaves the window where it is either way.
const DRAW_REPLY = Object.freeze({ draw_reply: true, reveal: null });

// Runs loader `kind`: `part` (with loading and errorMessage) is marked, `read()` sent,
// and `store(reply)` or `fail(failure)` applied while the reply is wanted, drawn as
// `drawing` says (DRAW_REPLY).
async function load(kind, part, read, store, fail, { draw_reply = true, reveal = null } = DRAW_REPLY) {
  part.loading = true;
  part.errorMessage = "";
  render_app();
  const { wanted, newest, reply, failure } = await read_with_ticket(kind, read);
  if (wanted) {
    if (failure) fail(failure.error);
    else store(reply);
  }
  if (!newest) return;
  part.loading = false;
  if (draw_reply || !wanted) render_app({ reveal });
}

// Reads the database status; a failure shows the fixed initialisation text.
export function load_database_status(drawing = DRAW_REPLY) {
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
    drawing,
  );
}

// Reads the sample-data status; a failure forgets the previous one.
export function load_sample_data_status(drawing = DRAW_REPLY) {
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
    drawing,
  );
}

// Reads the backup status; a failure keeps the previous one. A status read decides the
// last backup time again, over what a creation or a restore left.
export function load_backup_status(drawing = DRAW_REPLY) {
  const { backup } = page.state;
  return load(
    "backup-status",
    backup,
    () => commands.get_backup_status(),
    (reply) => {
      backup.status = reply;
      backup.lastBackupAtSinceRead = null;
    },
    (failure) => {
      backup.errorMessage = error_message_of(failure);
    },
    drawing,
  );
}

// Reads one list into `part.items`; a failure keeps the rows read before.
function load_list(kind, part, read, drawing) {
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
    drawing,
  );
}

// Reads the active users.
export function load_users(drawing = DRAW_REPLY) {
  return load_list("users", page.state.users, () => commands.list_users(), drawing);
}

// Reads every staff member, archived ones included.
export function load_staff_members(drawing = DRAW_REPLY) {
  return load_list("staff-members", page.state.staffMembers, () => commands.list_staff_members(), drawing);
}

// Reads the support records of the applied filters.
export function load_support_records(drawing = DRAW_REPLY) {
  const { records } = page.state;
  return load_list("support-records", records, () => commands.list_support_records(records.filters), drawing);
}

// Reads the audit entries of the applied filters.
export function load_audit_logs(drawing = DRAW_REPLY) {
  const { audit } = page.state;
  return load_list("audit-logs", audit, () => commands.list_audit_logs(audit.filters), drawing);
}

// Reads the active staff options and the three choice lists at once. Only when all four
// succeed are they stored; otherwise the record list shows the failure and the previous
// lists stay. Drawn as `drawing` says (DRAW_REPLY).
export async function load_option_lists({ draw_reply = true, reveal = null } = DRAW_REPLY) {
  const state = page.state;
  const { wanted, reply: lists, failure } = await read_with_ticket("option-lists", () =>
    Promise.all([
      commands.list_staff_options(),
      commands.list_choice_options("attendance"),
      commands.list_choice_options("condition"),
      commands.list_choice_options("mood"),
    ]),
  );
  if (!wanted) return;
  if (failure) {
    state.records.errorMessage = error_message_of(failure.error);
  } else {
    const [staff, attendance, condition, mood] = lists;
    state.staff = staff;
    state.choices = { attendance, condition, mood };
  }
  if (draw_reply) render_app({ reveal });
}

// The loaders that the bulk load after unlocking and a restore both run, started
// together; resolves when all have ended (each catches its own failure). The loading
// marks are drawn at once; the replies are stored as they come and drawn together, in
// one drawing, when the last has answered.
export async function load_every_list() {
  const drawing = { draw_reply: false };
  await Promise.all([
    load_database_status(drawing),
    load_backup_status(drawing),
    load_users(drawing),
    load_staff_members(drawing),
    load_option_lists(drawing),
    load_support_records(drawing),
    load_sample_data_status(drawing),
    load_audit_logs(drawing),
  ]);
  render_app();
}
