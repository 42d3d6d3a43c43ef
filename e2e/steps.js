// The steps of the page tests, one module that every flow imports: reading what the page
// shows and waiting for it, counting the commands the page sends, bringing a fresh
// application to a given point through the commands themselves when a test is about
// what comes after (up to the home view, shown), the unlock, opening a view of the
// settings hub, and the input records of the commands that set a case up.
import assert from "node:assert/strict";
import { settle, track_requests } from "./held_replies.js";

// The test password every flow test sets.
export const TEST_PASSWORD = "tv-page-test-2024";

// The heading of the home view.
export const HOME_TITLE = "B型事業所の支援記録を整理する補助ツール";

// How long a test waits for the page to show something before it fails. It only keeps
// a broken page from holding the run; no test measures time with it.
const show_limit_ms = 15000;

// Waits until the page has drawn what it was asked to draw before now: it draws in the
// next animation frame, so two frames are enough.
export async function drawn(page) {
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))),
  );
}

// The text of the current screen's or view's heading.
export async function screen_title(page) {
  return (await page.locator("#screen-title").textContent())?.trim();
}

// Waits until the view labelled `label` (its screen label above the heading) is shown.
export async function wait_for_view(page, label) {
  await wait_for_text(page, ".screen-label", label);
}

// The screen label of the current view.
export async function view_label(page) {
  return (await page.locator(".screen-label").first().textContent())?.trim();
}

// The navigation button of the view labelled `label`.
export function nav_button(page, label) {
  return page.locator(".main-nav").getByRole("button", { name: label, exact: true });
}

// Waits until the current heading reads `title`.
export async function wait_for_title(page, title, timeout = show_limit_ms) {
  await page.waitForFunction(
    (expected) => document.getElementById("screen-title")?.textContent.trim() === expected,
    title,
    { timeout },
  );
}

// Waits until the dialog of `kind` is open (its heading has the id kind-title).
export async function wait_for_dialog(page, kind) {
  await page.locator(`#${kind}-title`).waitFor({ state: "visible", timeout: show_limit_ms });
}

// Waits until no dialog is open.
export async function wait_for_no_dialog(page) {
  await page.locator(".modal-backdrop").waitFor({ state: "detached", timeout: show_limit_ms });
}

// Waits until `selector` shows exactly `text`. When it never does, the failure names
// what the elements matching `selector` showed instead (or that none stood), so a text
// read from the wrong reply field or a box that never came is told apart from a page
// that hangs.
export async function wait_for_text(page, selector, text) {
  try {
    await page.waitForFunction(
      ([css, expected]) => [...document.querySelectorAll(css)].some((e) => e.textContent.trim() === expected),
      [selector, text],
      { timeout: show_limit_ms },
    );
  } catch (error) {
    const found = await texts_of(page, selector).catch(() => null);
    const shown = found === null ? "(the page could not be read)" : found.length === 0 ? "nothing matches" : JSON.stringify(found);
    throw new Error(`${selector} never showed ${JSON.stringify(text)}; it shows ${shown}\n${error.message}`);
  }
}

// The texts of every element matching `selector`, trimmed.
export async function texts_of(page, selector) {
  return (await page.locator(selector).allTextContents()).map((text) => text.trim());
}

// Records the names of the commands the page sends from now on, in order.
export function record_commands(page) {
  const sent = [];
  page.on("request", (request) => {
    const match = /\/invoke\/([a-z_]+)$/.exec(new URL(request.url()).pathname);
    if (match) sent.push(match[1]);
  });
  return sent;
}

// Calls a command through the bridge and fails the test unless it succeeds.
export async function must_invoke(app, command, args = {}) {
  const answer = await app.invoke(command, args);
  assert.equal(answer.ok, true, `${command} failed: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// Brings a fresh application past its first start through the commands: the password
// set, the usage notice acknowledged and the given staff members registered, the first
// of them the current operator. Returns the staff members as the back end lists them.
export async function set_up_through_commands(app, staff_names = ["職員A"]) {
  await must_invoke(app, "setup_password", {
    input: { password: TEST_PASSWORD, passwordConfirmation: TEST_PASSWORD },
  });
  await must_invoke(app, "acknowledge_trial_notice");
  const [first, ...others] = staff_names;
  const staff_input = (name) => ({ staffCode: "", displayName: name, sortOrder: 10, memo: "", isArchived: false });
  await must_invoke(app, "create_initial_staff_member", { input: staff_input(first) });
  for (const name of others) await must_invoke(app, "create_staff_member", { input: staff_input(name) });
  return must_invoke(app, "list_staff_members");
}

// Marks the setup guide of this version as seen, so it does not open in a flow that is
// about something else.
export async function dismiss_setup_guide_for_good(page) {
  await page.evaluate(() => localStorage.setItem("torva-nelis-quamo-setup-guide:1.0.0", "acknowledged"));
}

// Shows the home view of a freshly loaded page: the setup guide marked as seen, the page
// reloaded (it reads every list again), and the home view shown with `operator` as the
// current operator.
export async function open_home(page, operator = "職員A") {
  await dismiss_setup_guide_for_good(page);
  await page.reload();
  await wait_for_title(page, HOME_TITLE);
  await wait_for_text(page, ".operator-status strong", operator);
}

// The home set-up of a flow about what comes after the first start: the first start
// done through the commands with `staff_names` (the first the operator), then the home
// view shown as `open_home` shows it. Returns the staff members as the back end lists
// them.
export async function set_up_home(app, staff_names = ["職員A"]) {
  const staff = await set_up_through_commands(app, staff_names);
  await open_home(app.page, staff_names[0]);
  return staff;
}

// Brings a fresh application to the usage notice that the page shows after an unlock,
// not yet acknowledged: the password set, the staff members `staff_names` registered
// (none: the notice stands over the initial-staff screen), the setup guide marked as
// seen, the page locked, reloaded and unlocked through its field. Returns the request
// tracker of the page (held_replies.js), made before the reload, and the staff members.
export async function set_up_to_usage_notice(app, staff_names = []) {
  await must_invoke(app, "setup_password", {
    input: { password: TEST_PASSWORD, passwordConfirmation: TEST_PASSWORD },
  });
  const [first, ...others] = staff_names;
  if (first) await must_invoke(app, "create_initial_staff_member", { input: staff_input({ displayName: first }) });
  for (const name of others) await must_invoke(app, "create_staff_member", { input: staff_input({ displayName: name }) });
  const staff = await must_invoke(app, "list_staff_members");
  await dismiss_setup_guide_for_good(app.page);
  await must_invoke(app, "lock_app");
  const tracker = track_requests(app.page);
  await app.page.reload();
  await wait_for_title(app.page, "パスワードを入力してください");
  await unlock(app.page);
  await wait_for_dialog(app.page, "trial-notice");
  await settle(app.page, tracker);
  return { tracker, staff };
}

// Unlocks the unlock screen shown with `password` (the test password unless given),
// through its field and button; the caller waits for what the unlock leads to.
export async function unlock(page, password = TEST_PASSWORD) {
  await page.fill('[data-auth-field="unlockPassword"]', password);
  await page.click('[data-action="unlock-app"]');
}

// Opens the view of the settings hub's card `card_title`, whose heading is `view_title`.
export async function open_from_settings(page, card_title, view_title = card_title) {
  await nav_button(page, "管理・設定").click();
  await wait_for_title(page, "管理・設定");
  await page.locator(".action-card", { hasText: card_title }).click();
  await wait_for_title(page, view_title);
}

// Starts a case from the home view of a freshly loaded page, unlocked, with staff member
// `staff_id` (shown as `name`) the operator, whatever the case before it left behind.
export async function fresh_home(app, tracker, staff_id, name) {
  if (!(await must_invoke(app, "get_auth_state")).authenticated) {
    await must_invoke(app, "unlock_app", { password: TEST_PASSWORD });
  }
  await must_invoke(app, "set_current_operator", { staffId: staff_id });
  await app.page.reload();
  await wait_for_text(app.page, ".operator-status strong", name);
  await settle(app.page, tracker);
}

// The page's local date, as YYYY-MM-DD.
export function page_today(page) {
  return page.evaluate(() => {
    const now = new Date();
    const pad = (number) => String(number).padStart(2, "0");
    return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  });
}

// A support-record input for the commands: a plain record of `user_id` by `staff_id`
// on `record_date`, with `changes` over it.
export function record_input(user_id, staff_id, record_date, changes = {}) {
  return {
    userId: user_id,
    recordDate: record_date,
    attendanceCode: "present",
    startTime: "10:00",
    endTime: "15:00",
    workContent: "軽作業",
    conditionCode: "good",
    moodCode: "stable",
    personWords: "",
    achievements: "",
    difficulties: "",
    staffSupport: "",
    nextNote: "",
    staffId: staff_id,
    expectedUpdatedAt: null,
    ...changes,
  };
}

// Fills the record form shown with `input` (a support-record input): its choices and
// times, the work content and, when it has one, the person's words.
export async function fill_record_form(page, input) {
  const field = (name) => `[data-record-field="${name}"]`;
  await page.fill(field("recordDate"), input.recordDate);
  await page.selectOption(field("userId"), String(input.userId));
  await page.selectOption(field("attendanceCode"), input.attendanceCode);
  await page.fill(field("startTime"), input.startTime);
  await page.fill(field("endTime"), input.endTime);
  await page.selectOption(field("staffId"), String(input.staffId));
  await page.selectOption(field("conditionCode"), input.conditionCode);
  await page.selectOption(field("moodCode"), input.moodCode);
  await page.fill(field("workContent"), input.workContent);
  if (input.personWords) await page.fill(field("personWords"), input.personWords);
}

// A user input for the commands, every text empty but the given ones.
export function user_input(fields) {
  return { displayName: "", realName: "", kana: "", note: "", status: "active", startDate: "", endDate: "", ...fields };
}

// Queues the answers of the next native dialogs on the host of `app`: a path each, or
// null for a dialog dismissed.
export async function answer_dialogs(app, answers) {
  assert.equal((await app.post("/dialog/answers", answers)).status, 200);
}

// The cells of every table row of the page, trimmed, row by row; only the first
// `columns` cells of each (the record list without its buttons, say) when given.
export async function table_rows(page, columns = Infinity) {
  return page.$$eval(
    "tbody tr",
    (rows, count) => rows.map((row) => [...row.querySelectorAll("td")].slice(0, count ?? undefined).map((cell) => cell.textContent.trim())),
    Number.isFinite(columns) ? columns : null,
  );
}

// The table row whose cells include `text`.
export function row_with(page, text) {
  return page.locator("tbody tr", { hasText: text });
}

// A staff input for the commands.
export function staff_input(fields) {
  return { staffCode: "", displayName: "", sortOrder: 10, memo: "", isArchived: false, ...fields };
}
