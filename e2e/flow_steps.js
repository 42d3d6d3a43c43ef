// Steps shared by the page tests of typing, late replies, dialogs and double clicks:
// opening a view of the settings hub, starting a case from a freshly loaded home view,
// and the input records of the commands that set a case up.
import { settle } from "./held_replies.js";
import { TEST_PASSWORD, must_invoke, nav_button, wait_for_text, wait_for_title } from "./steps.js";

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

// A staff input for the commands.
export function staff_input(fields) {
  return { staffCode: "", displayName: "", sortOrder: 10, memo: "", isArchived: false, ...fields };
}
