// Dialogs and the keyboard, in Chromium against the test host: a dialog takes the focus
// when it opens and Tab and Shift+Tab never leave it, the shell behind it takes no focus,
// the usage notice is left only by acknowledging it, the focus goes back to the control
// that opened a dialog, and the restore confirmation, taller than a window of 800 x 600,
// opens with the focus in its part in view and scrolls inside itself (its keys move it,
// never the page), so that both of its buttons can be reached and used.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { use_app, viewport } from "./harness.js";
import {
  set_up_to_usage_notice,
  fresh_home,
  open_from_settings,
  must_invoke,
  view_label,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  unlock,
} from "./steps.js";
import { next_frames, settle } from "./held_replies.js";

const app = use_app();

let tracker;
let staff_a = 0;

// Whether the focused element is inside the open dialog, and its text or name.
function focus_in_dialog(page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    const dialog = document.querySelector('[role="dialog"]');
    return {
      inside: Boolean(dialog && active && dialog.contains(active)),
      what: active ? `${active.tagName} ${active.textContent?.trim().slice(0, 20) ?? ""}` : "nothing",
    };
  });
}

// Presses `key` `times` times and fails as soon as the focus is outside the dialog.
// Returns the distinct elements focused on the way, by their description.
async function walk_inside(page, key, times) {
  const seen = new Set();
  for (let press = 0; press < times; press += 1) {
    await page.keyboard.press(key);
    const focus = await focus_in_dialog(page);
    assert.ok(focus.inside, `${key} no. ${press + 1} left the dialog for ${focus.what}`);
    seen.add(focus.what);
  }
  return seen;
}

// The descriptions (as focus_in_dialog gives them) of the controls of the open dialog
// that can take the focus.
function dialog_controls(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('[role="dialog"] :is(button, select, input, textarea):not([disabled])')].map(
      (control) => `${control.tagName} ${control.textContent?.trim().slice(0, 20) ?? ""}`,
    ),
  );
}

// True when a control behind the dialog, asked by script, keeps the focus: the
// navigation's first button or the main area's first button.
function shell_takes_focus(page) {
  return page.evaluate(async () => {
    for (const css of [".main-nav button", "main button"]) {
      const button = document.querySelector(css);
      button.focus();
      // A focus that lands behind a dialog may be sent back into it by a listener.
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (document.activeElement === button) return true;
    }
    return false;
  });
}

describe("dialogs and the keyboard", () => {
  // The backups go outside the data folder, where nothing the user names is written.
  let outside;
  before(async () => {
    outside = await mkdtemp(path.join(tmpdir(), "torvanelis-confirm-"));
  });
  after(() => rm(outside, { recursive: true, force: true }));

  before(async () => {
    // The usage notice is not acknowledged, so the page shows it after the unlock.
    const set_up = await set_up_to_usage_notice(app, ["職員A", "職員B"]);
    tracker = set_up.tracker;
    staff_a = set_up.staff.find((member) => member.displayName === "職員A").id;
  });

  test("the usage notice holds the focus, and Tab and Enter leave it only by acknowledging it", async () => {
    const { page } = app;
    assert.equal((await focus_in_dialog(page)).inside, true, "the notice did not take the focus");
    await walk_inside(page, "Tab", 6);
    await walk_inside(page, "Shift+Tab", 6);
    assert.equal(await shell_takes_focus(page), false, "the shell behind the notice took the focus");
    assert.equal((await must_invoke(app, "get_app_info")).trialNoticeAcknowledged, false);

    // Enter after any number of Tabs lands on the notice's only button; the operator
    // choice, due after an unlock, follows it.
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await wait_for_dialog(page, "operator");
    await settle(page, tracker);
    assert.equal(await page.locator("#trial-notice-title").count(), 0);
    assert.equal((await must_invoke(app, "get_app_info")).trialNoticeAcknowledged, true);
    assert.equal(await view_label(page), "ホーム");
  });

  test("the operator choice the page opens takes the focus, keeps Tab inside and works by keyboard alone", async () => {
    const { page } = app;
    await wait_for_dialog(page, "operator");
    await next_frames(page);
    assert.equal((await focus_in_dialog(page)).inside, true, "the dialog did not take the focus");
    const controls = await dialog_controls(page);
    const forward = await walk_inside(page, "Tab", controls.length * 2 + 1);
    // Every control of the dialog, and only those.
    assert.deepEqual([...forward].sort(), [...controls].sort());
    await page.locator('[data-operator-select="true"]').focus();
    await page.selectOption('[data-operator-select="true"]', String(staff_a));
    await page.locator(".modal").getByRole("button", { name: "選択する" }).focus();
    await page.keyboard.press("Enter");
    await wait_for_no_dialog(page);
    await wait_for_text(page, ".operator-status strong", "職員A");
  });

  test("the operator dialog opened from the header keeps Tab among its controls and gives the focus back", async () => {
    const { page } = app;
    await fresh_home(app, tracker, staff_a, "職員A");
    const opener = page.getByRole("button", { name: "職員変更" });
    await opener.focus();
    await page.keyboard.press("Enter");
    await wait_for_dialog(page, "operator");
    await next_frames(page);
    assert.equal((await focus_in_dialog(page)).inside, true, "the dialog did not take the focus");
    const controls = await dialog_controls(page);
    assert.ok(controls.includes("BUTTON 選択を解除"), controls.join(" | "));
    const forward = await walk_inside(page, "Tab", controls.length * 2 + 1);
    const backward = await walk_inside(page, "Shift+Tab", controls.length * 2 + 1);
    // Every control of the dialog, each reached both ways round.
    assert.deepEqual([...forward].sort(), [...controls].sort());
    assert.deepEqual([...backward].sort(), [...controls].sort());
    assert.equal(await shell_takes_focus(page), false, "the shell behind the dialog took the focus");

    // Escape closes nothing; キャンセル does, and the focus is on the opener again.
    await page.keyboard.press("Escape");
    await wait_for_dialog(page, "operator");
    await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
    await wait_for_no_dialog(page);
    await next_frames(page);
    assert.equal(await opener.evaluate((button) => document.activeElement === button), true);
    assert.equal(await shell_takes_focus(page), true, "the shell stayed closed to the focus");
  });

  test("the restore confirmation scrolls inside itself at 800 x 600, both buttons in reach", async () => {
    const { page } = app;
    await fresh_home(app, tracker, staff_a, "職員A");
    const file = path.join(outside, "confirm.tvb");
    assert.equal((await app.post("/dialog/answers", [{ path: file }])).status, 200);
    await must_invoke(app, "create_backup");
    await page.setViewportSize({ width: 800, height: 600 });
    try {
      await open_from_settings(page, "バックアップと復元");
      assert.equal((await app.post("/dialog/answers", [{ path: file }])).status, 200);
      await page.click('[data-action="inspect-backup"]');
      await wait_for_dialog(page, "restore-backup");
      await next_frames(page);

      const modal = page.locator('[role="dialog"]');
      const box = await modal.boundingBox();
      assert.ok(box.height <= 600, `the dialog is ${box.height}px high in a window of 600px`);
      // The first focus is where the person looks: inside the part of the dialog shown.
      const first_focus = await page.evaluate(() => {
        const dialog = document.querySelector('[role="dialog"]');
        const frame = dialog.getBoundingClientRect();
        const rect = document.activeElement.getBoundingClientRect();
        return { inside: dialog.contains(document.activeElement), shown: rect.top >= frame.top - 1 && rect.bottom <= Math.min(frame.bottom, innerHeight) + 1 };
      });
      assert.deepEqual(first_focus, { inside: true, shown: true });
      // The keys scroll the dialog, never the page behind it.
      const page_top = await page.evaluate(() => window.scrollY);
      await page.keyboard.press("PageDown");
      await page.waitForFunction(() => document.querySelector('[role="dialog"]').scrollTop > 0);
      await page.keyboard.press("End");
      await next_frames(page);
      assert.equal(await page.evaluate(() => window.scrollY), page_top);
      await page.keyboard.press("Home");
      await page.waitForFunction(() => document.querySelector('[role="dialog"]').scrollTop === 0);
      for (const name of ["復元する", "キャンセル"]) {
        const button = modal.getByRole("button", { name, exact: true });
        await button.scrollIntoViewIfNeeded();
        const reachable = await button.evaluate((element) => {
          const rect = element.getBoundingClientRect();
          const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
          return rect.bottom <= window.innerHeight && rect.top >= 0 && (hit === element || element.contains(hit));
        });
        assert.equal(reachable, true, `${name} cannot be brought into the window`);
      }
      await modal.getByRole("button", { name: "キャンセル", exact: true }).click();
      await wait_for_no_dialog(page);
      assert.equal(await page.locator("#screen-title").textContent(), "バックアップと復元");
    } finally {
      await page.setViewportSize(viewport);
    }
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
