// Where the focus goes when what held it is gone, in Chromium against the test host,
// pressed by keyboard: after a dialog the page opened by itself (the operator choice,
// the setup guide) to the view's title; after a native save or open dialog, a database
// re-check and the sample-data installation back to the control that started it, or to
// the view's title where that control is disabled for good. Never to the body, from
// where the next Tab would start wherever the page was last pressed.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  HOME_TITLE,
  must_invoke,
  nav_button,
  open_from_settings,
  set_up_through_commands,
  unlock,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_title,
} from "./steps.js";
import { settle, track_requests } from "./held_replies.js";

const app = use_app();

// What holds the focus: the body, the view's title, or the control's action.
function focused(page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return "body";
    if (active.id === "screen-title") return `title ${active.textContent.trim()}`;
    return active.getAttribute("data-action") ?? active.getAttribute("data-nav") ?? active.tagName;
  });
}

// Waits until the focus is on `expected` (as `focused` names it), and fails with where
// it is when it never gets there: the page may still draw the last reply's reads.
async function focus_settles_on(page, expected) {
  const deadline = Date.now() + 5000;
  let now = await focused(page);
  while (now !== expected && Date.now() < deadline) {
    await page.waitForTimeout(50);
    now = await focused(page);
  }
  assert.equal(now, expected);
}

// Presses the control of `action` by keyboard (focused, then Enter), as a person at the
// keyboard does, and waits until the page has nothing in flight.
async function press(page, tracker, action) {
  await page.locator(`main [data-action="${action}"]`).focus();
  await page.keyboard.press("Enter");
  await settle(page, tracker);
}

describe("the focus after what held it is gone", () => {
  let tracker;
  let staff_id = 0;
  let outside;

  before(async () => {
    outside = await mkdtemp(path.join(tmpdir(), "torvanelis-focus-"));
    staff_id = (await set_up_through_commands(app, ["職員A"]))[0].id;
    await must_invoke(app, "lock_app");
    tracker = track_requests(app.page);
    await app.page.reload();
    await wait_for_title(app.page, "パスワードを入力してください");
  });
  after(() => rm(outside, { recursive: true, force: true }));

  test("the dialogs that open by themselves give the focus to the view's title", async () => {
    const { page } = app;
    await unlock(page);
    await wait_for_dialog(page, "operator");
    await settle(page, tracker);
    await page.locator(".modal").getByRole("button", { name: "キャンセル" }).press("Enter");
    await wait_for_no_dialog(page);
    await settle(page, tracker);
    await focus_settles_on(page, `title ${HOME_TITLE}`);

    // The setup guide follows the first choice of an operator in this version, in the
    // choice that the next unlock opens by itself.
    await page.getByRole("button", { name: "ロックする" }).press("Enter");
    await wait_for_title(page, "パスワードを入力してください");
    await unlock(page);
    await wait_for_dialog(page, "operator");
    await settle(page, tracker);
    await page.selectOption('[data-operator-select="true"]', String(staff_id));
    await page.locator(".modal").getByRole("button", { name: "選択する" }).press("Enter");
    await wait_for_dialog(page, "setup-guide");
    await page.getByRole("button", { name: "あとで行う" }).press("Enter");
    await wait_for_no_dialog(page);
    await settle(page, tracker);
    await focus_settles_on(page, `title ${HOME_TITLE}`);
    // The next Tab goes on from the title, the top of the view.
    await page.keyboard.press("Tab");
    const top = await page.evaluate(() => document.activeElement.getBoundingClientRect().top);
    assert.ok(top < 720, `the Tab after the title went to a control ${top}px down`);
  });

  test("the native save and open dialogs give the focus back to their buttons", async () => {
    const { page } = app;
    await open_from_settings(page, "バックアップと復元");
    await settle(page, tracker);
    assert.equal((await app.post("/dialog/answers", [{ path: path.join(outside, "a.tvb") }])).status, 200);
    await press(page, tracker, "create-backup");
    await focus_settles_on(page, "create-backup");
    // Dismissed: no file chosen.
    await press(page, tracker, "create-backup");
    await focus_settles_on(page, "create-backup");
    await press(page, tracker, "inspect-backup");
    await focus_settles_on(page, "inspect-backup");
  });

  test("a re-check and the sample data give the focus back, or to the title where the button stays disabled", async () => {
    const { page } = app;
    await nav_button(page, "ホーム").click();
    await wait_for_title(page, HOME_TITLE);
    await open_from_settings(page, "試作用メニュー");
    await settle(page, tracker);
    const title = await page.locator("#screen-title").textContent();
    await press(page, tracker, "refresh-db-status");
    await focus_settles_on(page, "refresh-db-status");

    await press(page, tracker, "open-sample-data-confirm");
    await wait_for_dialog(page, "sample-data");
    await page.locator('.modal [data-action="confirm-sample-data"]').press("Enter");
    await wait_for_no_dialog(page);
    await settle(page, tracker);
    const opener_usable = await page.evaluate(
      () => !document.querySelector('main [data-action="open-sample-data-confirm"]')?.disabled,
    );
    await focus_settles_on(page, opener_usable ? "open-sample-data-confirm" : `title ${title.trim()}`);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
