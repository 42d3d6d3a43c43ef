// An action's outcome brought into view, in Chromium against the test host: on the
// security view, after the automatic lock's save left its message at the view's top, a
// password change pressed far down the view shows its own error list in the window (the
// page's checks, the same checks pressed again after scrolling away, and the back end's
// refusal), never the older message at the top; a change's success shows its message.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import { TEST_PASSWORD, drawn, open_from_settings, set_up_home, wait_for_text } from "./steps.js";

const app = use_app();

const change_errors = '[aria-labelledby="password-change-error-title"]';
const change_button = '[data-action="save-password-change"]';

// The box of `selector` relative to the window, and the window's height; null without
// the box.
function box_in_window(page, selector) {
  return page.evaluate((css) => {
    const box = document.querySelector(css)?.getBoundingClientRect();
    return box ? { top: box.top, bottom: box.bottom, window: window.innerHeight, scroll: window.scrollY } : null;
  }, selector);
}

// Asserts that the box of `selector` stands wholly in the window.
async function assert_in_window(page, selector, what) {
  const box = await box_in_window(page, selector);
  assert.ok(box, `${what}: no ${selector}`);
  assert.ok(box.top >= -1 && box.bottom <= box.window + 1, `${what}: ${JSON.stringify(box)}`);
}

// Presses the change button: scrolled to the window's bottom edge and clicked, as a
// person does who goes down to the form, or, `by_key`, by Enter where the window stands
// (the focus put on it without scrolling); waits for the drawing after the press (and,
// when `answer`, for the back end's reply and its drawing).
async function press_change(page, answer, by_key = false) {
  const answered = answer ? page.waitForResponse((response) => response.url().endsWith("/invoke/change_password")) : null;
  if (by_key) {
    await page.evaluate((css) => document.querySelector(css).focus({ preventScroll: true }), change_button);
    await page.keyboard.press("Enter");
  } else {
    await page.evaluate((css) => document.querySelector(css).scrollIntoView({ block: "end" }), change_button);
    await page.click(change_button);
  }
  await drawn(page);
  if (answered) {
    await answered;
    await drawn(page);
    await page.waitForFunction((css) => document.querySelector(css)?.textContent === "パスワードを変更する", change_button);
  }
}

describe("an outcome shown where the eye is", () => {
  before(async () => {
    await set_up_home(app, ["職員A"]);
    await open_from_settings(app.page, "パスワードと自動ロック");
    await app.page.click('[data-action="save-auto-lock"]');
    await wait_for_text(app.page, "main .mock-status strong", "自動ロック時間を保存しました。");
  });

  test("the password change's own error list, not the older message at the top", async () => {
    const { page } = app;
    await press_change(page, false);
    await assert_in_window(page, change_errors, "the page's checks");
    const first = await box_in_window(page, change_errors);
    assert.ok(first.scroll > 0, "the window stays down at the form");

    // Pressed again with the same errors, the window scrolled up to the older message.
    await page.evaluate(() => window.scrollTo(0, 0));
    await press_change(page, false, true);
    await assert_in_window(page, change_errors, "the same checks pressed again");

    await page.fill('[data-auth-field="currentPassword"]', "not-the-password");
    await page.fill('[data-auth-field="newPassword"]', "tv-page-other-2024");
    await page.fill('[data-auth-field="newPasswordConfirmation"]', "tv-page-other-2024");
    await press_change(page, true);
    await assert_in_window(page, change_errors, "the back end's refusal");
    assert.match(await page.locator(change_errors).textContent(), /パスワード/);
  });

  test("a change that succeeds shows its message", async () => {
    const { page } = app;
    await page.fill('[data-auth-field="currentPassword"]', TEST_PASSWORD);
    await page.fill('[data-auth-field="newPassword"]', "tv-page-changed-2024");
    await page.fill('[data-auth-field="newPasswordConfirmation"]', "tv-page-changed-2024");
    await press_change(page, true);
    await wait_for_text(page, "main .mock-status strong", "パスワードを変更しました。");
    await assert_in_window(page, "main .mock-status", "the change's message");
    assert.equal(await page.locator(change_errors).count(), 0);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
