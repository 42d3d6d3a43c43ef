// Which replies the page still wants, and what it does with the others. Reads and
// actions differ:
// - A read (a loader, the CSV count, the application information, an entry opened for
//   editing, the audit detail) takes a ticket before it sends. Its reply is wanted only
//   while it answers the newest request of its kind, no lock came in between and, for a
//   read of the view shown (an opener, the detail), no move to another view or entry.
//   An unwanted reply is dropped, but the newest request of a kind always ends its
//   kind's loading mark, and a read that a lock dropped and that asked for it is sent
//   again after the unlock (the lists come back with the bulk load).
// - An action (a save, an archive, an export, a backup, a restore, a setting) is never
//   dropped: it takes no ticket. It notes the form it was sent from and applies its
//   changes to that very form while the page still holds it (outcomes.js); it asks
//   only whether a lock came in between before it copies a lock-state reply, since the
//   back end was locked after it answered.
// The counters live in the page state (`replies`), so a fresh state starts them afresh.
import { page } from "../core/page.js";

// The kind of the CSV count requests: only the newest count is shown, and a change of
// the export filters makes a pending count unwanted.
export const CSV_COUNT_KIND = "csv-count";

// The bookkeeping of a fresh state: moves between views, locks, the newest request of
// each kind, the reads under way that a lock makes the page send again, and those to
// send again after the next unlock.
export function make_reply_book() {
  return { navigation: 0, lock: 0, newest: {}, repeatable: new Map(), to_repeat: new Map() };
}

// A ticket for a read of `kind` about to be sent; it becomes the newest of its kind.
// `view: true` binds it to the view and entry shown. `repeat`, when given, is how the
// read is sent again should a lock drop it.
export function start_read(kind, { view = false, repeat = null } = {}) {
  const book = page.state.replies;
  const number = supersede(kind);
  if (repeat !== null) book.repeatable.set(kind, { number, repeat });
  return { kind, number, lock: book.lock, navigation: view ? book.navigation : null };
}

// True while the read's reply is wanted.
export function read_wanted(ticket) {
  const book = page.state.replies;
  if (ticket.lock !== book.lock) return false;
  if (ticket.navigation !== null && ticket.navigation !== book.navigation) return false;
  return book.newest[ticket.kind] === ticket.number;
}

// Ends the read of `ticket`, wanted or not. True when it was the newest request of its
// kind: that one clears the kind's loading mark, whatever became of its reply.
export function finish_read(ticket) {
  const book = page.state.replies;
  if (book.newest[ticket.kind] !== ticket.number) return false;
  const entry = book.repeatable.get(ticket.kind);
  if (entry && entry.number === ticket.number) book.repeatable.delete(ticket.kind);
  return true;
}

// Makes every request of `kind` sent so far unwanted (nothing of it is sent again);
// returns the number of the next newest.
export function supersede(kind) {
  const book = page.state.replies;
  book.newest[kind] = (book.newest[kind] ?? 0) + 1;
  book.repeatable.delete(kind);
  return book.newest[kind];
}

// Shows `view` (also when it is the view shown: its form starts afresh) and makes every
// read awaited for the view or entry shown before unwanted.
export function enter_view(state, view) {
  state.view = view;
  state.replies.navigation += 1;
}

// Marks a replaced form of the current view: reads awaited for the old one are unwanted.
export function note_form_replaced(state) {
  state.replies.navigation += 1;
}

// Marks a lock: every read awaited before it is unwanted, and those that asked for it
// are sent again after the unlock.
export function note_lock(state) {
  const book = state.replies;
  book.lock += 1;
  for (const [kind, { repeat }] of book.repeatable) book.to_repeat.set(kind, repeat);
  book.repeatable.clear();
}

// The reads a lock dropped that are to be sent again now; each is handed out once.
export function take_reads_to_repeat() {
  const book = page.state.replies;
  const repeats = [...book.to_repeat.values()];
  book.to_repeat.clear();
  return repeats;
}

// The lock counter now, for an action to ask later whether a lock came in between.
export function lock_mark() {
  return page.state.replies.lock;
}

// True when a lock came after `mark` was taken.
export function locked_since(mark) {
  return page.state.replies.lock !== mark;
}
