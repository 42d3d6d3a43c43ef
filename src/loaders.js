// The loaders of the page's lists and status records. Each marks its part of the state
// as loading, draws, reads through its command, stores the reply or the failure text,
// clears the mark and draws again. None of them throws, so a bulk load always ends.
import { commands } from "./bridge.js";
import { DB_INIT_FAILURE_TEXT, error_message_of, fixed_failure_text } from "./error_text.js";
import { page } from "./page.js";
import { render_app } from "./render.js";

// Reads the database status; a failure shows the fixed initialisation text.
export async function load_database_status() {
  const { dbStatus } = page.state;
  dbStatus.loading = true;
  dbStatus.errorMessage = "";
  render_app();
  try {
    dbStatus.value = await commands.get_database_status();
  } catch (failure) {
    dbStatus.value = null;
    dbStatus.errorMessage = fixed_failure_text(failure, DB_INIT_FAILURE_TEXT);
  }
  dbStatus.loading = false;
  render_app();
}

// Reads the sample-data status; a failure forgets the previous one.
export async function load_sample_data_status() {
  const { sampleData } = page.state;
  sampleData.loading = true;
  sampleData.errorMessage = "";
  render_app();
  try {
    sampleData.status = await commands.get_sample_data_status();
  } catch (failure) {
    sampleData.status = null;
    sampleData.errorMessage = error_message_of(failure);
  }
  sampleData.loading = false;
  render_app();
}

// Reads the backup status; a failure keeps the previous one.
export async function load_backup_status() {
  const { backup } = page.state;
  backup.loading = true;
  backup.errorMessage = "";
  render_app();
  try {
    backup.status = await commands.get_backup_status();
  } catch (failure) {
    backup.errorMessage = error_message_of(failure);
  }
  backup.loading = false;
  render_app();
}

// Reads one list into `part.items` (a part of the state with loading, errorMessage and
// items); a failure keeps the rows read before.
async function load_list(part, read) {
  part.loading = true;
  part.errorMessage = "";
  render_app();
  try {
    part.items = await read();
  } catch (failure) {
    part.errorMessage = error_message_of(failure);
  }
  part.loading = false;
  render_app();
}

// Reads the active users.
export function load_users() {
  return load_list(page.state.users, () => commands.list_users());
}

// Reads every staff member, archived ones included.
export function load_staff_members() {
  return load_list(page.state.staffMembers, () => commands.list_staff_members());
}

// Reads the support records of the applied filters.
export function load_support_records() {
  const { records } = page.state;
  return load_list(records, () => commands.list_support_records(records.filters));
}

// Reads the audit entries of the applied filters.
export function load_audit_logs() {
  const { audit } = page.state;
  return load_list(audit, () => commands.list_audit_logs(audit.filters));
}

// Reads the active staff options and the three choice lists at once. Only when all four
// succeed are they stored; otherwise the record list shows the failure and the previous
// lists stay.
export async function load_option_lists() {
  const state = page.state;
  try {
    const [staff, attendance, condition, mood] = await Promise.all([
      commands.list_staff_options(),
      commands.list_choice_options("attendance"),
      commands.list_choice_options("condition"),
      commands.list_choice_options("mood"),
    ]);
    state.staff = staff;
    state.choices = { attendance, condition, mood };
  } catch (failure) {
    state.records.errorMessage = error_message_of(failure);
  }
  render_app();
}
