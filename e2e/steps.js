// Steps shared by the page tests: reading what the page shows, waiting for it, counting
// the commands the page sends, and bringing a fresh application to a given point through
// the commands themselves when a test is about what comes after.
import assert from "node:assert/strict";

// The test password every flow test sets.
export const TEST_PASSWORD = "tv-page-test-2024";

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

// Waits until `selector` shows exactly `text`.
export async function wait_for_text(page, selector, text) {
  await page.waitForFunction(
    ([css, expected]) => [...document.querySelectorAll(css)].some((e) => e.textContent.trim() === expected),
    [selector, text],
    { timeout: show_limit_ms },
  );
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
