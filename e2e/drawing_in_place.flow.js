// Drawing in place, in Chromium against the test host: a reply that arrives while
// someone types (a list read again) leaves the field being typed in the same node with
// every keystroke, a running input-method composition and the scroll position; a text
// area whose text starts with a line break keeps it through every drawing;
// and with a thousand records listed, a drawing for an unrelated reason (a dialog opened
// and cancelled, an operator change with its notice) keeps the table's row nodes, and
// the scroll position unless a new notice is shown.
import assert from "node:assert/strict";
import { before, beforeEach, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  fresh_home,
  open_from_settings,
  page_today,
  record_input,
  user_input,
  dismiss_setup_guide_for_good,
  must_invoke,
  set_up_through_commands,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
} from "./steps.js";
import {
  answer_record_list,
  compose,
  confirm_composition,
  fake_record_rows,
  hold_replies,
  is_marked_node,
  mark_node,
  next_frames,
  settle,
  track_requests,
} from "./held_replies.js";

const app = use_app();

const ids = { staffA: 0, staffB: 0, userA: 0 };
let tracker;
let today;

// Opens the operator dialog from the header and cancels it: two drawings that change
// nothing on the screen behind the dialog.
async function open_and_cancel_operator_dialog(page) {
  await page.getByRole("button", { name: "職員変更" }).click();
  await wait_for_dialog(page, "operator");
  await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
  await wait_for_no_dialog(page);
  await next_frames(page);
}

// The fields typed in while a reply arrives: how to get there with the reply held, the
// command whose reply is held, and the field.
const TYPING_CASES = [
  {
    name: "the record form's work content, while the staff lists are read again",
    command: "list_staff_members",
    reach: async (page) => {
      await open_from_settings(page, "職員管理");
      await page.locator("tbody tr").first().waitFor();
      return async () => {
        await page.click('.main-nav [data-nav="record-new"]');
        await wait_for_title(page, "支援記録登録");
      };
    },
    field: '[data-record-field="workContent"]',
    scrolled: true,
  },
  {
    name: "the audit view's keyword, while the audit list is read",
    command: "list_audit_logs",
    reach: async (page) => {
      await page.click('.main-nav [data-nav="settings"]');
      await wait_for_title(page, "管理・設定");
      return async () => {
        await page.locator(".action-card", { hasText: "操作履歴" }).click();
        await wait_for_title(page, "操作履歴");
      };
    },
    field: '[data-audit-filter-field="keyword"]',
    scrolled: false,
  },
];

describe("drawing in place", () => {
  before(async () => {
    const staff = await set_up_through_commands(app, ["職員A", "職員B"]);
    ids.staffA = staff.find((member) => member.displayName === "職員A").id;
    ids.staffB = staff.find((member) => member.displayName === "職員B").id;
    ids.userA = (await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者A" }) })).id;
    today = await page_today(app.page);
    await dismiss_setup_guide_for_good(app.page);
    tracker = track_requests(app.page);
  });

  beforeEach(() => fresh_home(app, tracker, ids.staffA, "職員A"));

  for (const typing of TYPING_CASES) {
    test(`typing through a reply keeps the field, the keys and the composition: ${typing.name}`, async () => {
      const { page } = app;
      const go = await typing.reach(page);
      const held = await hold_replies(page, typing.command);
      try {
        await go();
        await held.arrived(1);
        await page.click(typing.field);
        await page.keyboard.type("前半");
        await mark_node(page, typing.field, "typed");
        const cdp = await page.context().newCDPSession(page);
        await compose(cdp, "にほんご");
        const scrolled = await page.evaluate(() => window.scrollY);
        if (typing.scrolled) assert.ok(scrolled > 0, "the field did not need scrolling to; the scroll check proves nothing");

        await held.release(0);
        await settle(page, tracker);
        await confirm_composition(cdp, "日本語");
        await page.keyboard.type("後半");
        await next_frames(page);

        assert.equal(await page.inputValue(typing.field), "前半日本語後半");
        assert.equal(await is_marked_node(page, typing.field, "typed"), true, "the field is a new node");
        assert.equal(
          await page.evaluate((css) => document.activeElement === document.querySelector(css), typing.field),
          true,
          "the field lost the focus",
        );
        assert.equal(await page.evaluate(() => window.scrollY), scrolled);
        await cdp.detach();
      } finally {
        await held.stop();
      }
    });
  }

  test("text areas whose text starts with a line break keep it through the drawings", async () => {
    const { page } = app;
    await page.click('.main-nav [data-nav="record-new"]');
    await wait_for_title(page, "支援記録登録");
    const typed = [
      ['[data-record-field="workContent"]', "\n二行目から書いた作業内容"],
      ['[data-record-field="difficulties"]', "\n\n二つの改行の後"],
    ];
    for (const [field, text] of typed) await page.fill(field, text);
    const shown = async () => Promise.all(typed.map(([field]) => page.inputValue(field)));
    // The dialog takes the focus, so no text area is the focused one while it is drawn.
    await open_and_cancel_operator_dialog(page);
    await open_and_cancel_operator_dialog(page);
    assert.deepEqual(await shown(), typed.map(([, text]) => text));
  });

  // Drawings for a reason that has nothing to do with the list, and whether the window
  // keeps its scroll position (a new notice goes to the top, so that it is seen).
  const UNRELATED_DRAWINGS = [
    {
      name: "the archive dialog opened and cancelled",
      keeps_scroll: true,
      draw: async (page) => {
        // Clicked by script: a click of the test must not scroll the window itself.
        await page.$eval(".panel tbody tr[aria-rowindex=\"501\"] [data-record-archive]", (button) => button.click());
        await wait_for_dialog(page, "archive");
        await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
        await wait_for_no_dialog(page);
      },
    },
    {
      name: "an operator change with its notice",
      keeps_scroll: false,
      draw: async (page) => {
        await page.$eval('[data-action="open-operator-dialog"]', (button) => button.click());
        await wait_for_dialog(page, "operator");
        await page.selectOption('[data-operator-select="true"]', String(ids.staffB));
        await page.getByRole("button", { name: "選択する" }).click();
        await wait_for_text(page, ".toast", "操作職員を選択しました。");
        await wait_for_text(page, ".operator-status strong", "職員B");
      },
    },
  ];

  test("with a thousand records listed, unrelated drawings keep the row nodes and the scroll position", async () => {
    const { page } = app;
    const real = await must_invoke(app, "create_support_record", {
      input: record_input(ids.userA, ids.staffA, today, { workContent: "一覧の雛形" }),
    });
    const [row] = (await must_invoke(app, "list_support_records", {
      filters: { month: null, recordDate: null, userId: null, attendanceCode: null },
    })).filter((entry) => entry.id === real.id);
    const rows = fake_record_rows(1000, Object.keys(row), today);
    const stop_answering = await answer_record_list(page, () => rows);
    try {
      await page.click('.main-nav [data-nav="records"]');
      await page.getByRole("button", { name: "検索する" }).click();
      await wait_for_text(page, ".panel .sample-label", "1000件");
      await settle(page, tracker);
      // The list draws the rows near the viewport (with the first and the last): scrolled
      // to the middle, the middle row is drawn, and stays the same node.
      const middle = '.panel tbody tr[aria-rowindex="501"]';
      await page.evaluate(() => {
        const body = document.querySelector(".panel tbody[data-row-window]");
        const row = body.querySelector("tr[aria-rowindex]");
        const top = body.getBoundingClientRect().top + window.scrollY;
        window.scrollTo(0, top + 499 * row.getBoundingClientRect().height - 200);
      });
      await settle(page, tracker);
      const drawn = await page.locator(".panel tbody tr[aria-rowindex]").count();
      assert.ok(drawn < 100, `${drawn} rows drawn`);
      await mark_node(page, middle, "row");
      await mark_node(page, ".panel tbody", "body");

      for (const drawing of UNRELATED_DRAWINGS) {
        await page.locator(`${middle} [data-record-archive]`).scrollIntoViewIfNeeded();
        const scrolled = await page.evaluate(() => window.scrollY);
        assert.ok(scrolled > 1000, `the middle row is at ${scrolled}`);
        await drawing.draw(page);
        await settle(page, tracker);
        assert.equal(await page.evaluate(() => window.scrollY), drawing.keeps_scroll ? scrolled : 0, drawing.name);
        if (drawing.keeps_scroll) {
          assert.equal(await is_marked_node(page, middle, "row"), true, `${drawing.name} made a new row`);
          assert.equal(await page.locator(".panel tbody tr[aria-rowindex]").count(), drawn);
        }
        assert.equal(await is_marked_node(page, ".panel tbody", "body"), true, `${drawing.name} made a new table`);
      }
    } finally {
      await stop_answering();
    }
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
