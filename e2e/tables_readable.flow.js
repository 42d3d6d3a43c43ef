// Tables readable at both window sizes, in Chromium against the test host, with the
// longest texts the forms allow: codes, dates, chips and buttons never break inside; a
// name wraps between words and leaves every other cell whole; the recording staff
// member's name stands whole in the record lists for the names an office uses, and a
// longer one is clipped with the whole name in the cell's title, the rows keeping one
// height; the audit summary likewise; the badge 必須 and the buttons keep to one line;
// the restore confirmation never breaks a file name inside ".tvb".
// With TV_SCREENSHOT_DIR set, every table is also saved there as a screenshot.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { use_app, viewport } from "./harness.js";
import {
  HOME_TITLE,
  dismiss_setup_guide_for_good,
  fresh_home,
  must_invoke,
  nav_button,
  open_from_settings,
  page_today,
  record_input,
  set_up_through_commands,
  staff_input,
  user_input,
  wait_for_dialog,
  wait_for_text,
  wait_for_title,
} from "./steps.js";
import { next_frames, settle, track_requests } from "./held_replies.js";

const app = use_app();

const SIZES = [viewport, { width: 800, height: 600 }];

// The longest display name the user form takes (50 characters, no blank to wrap at),
// and one of words.
const LONG_USER = "長".repeat(50);
const WORDY_USER = "ヤマモト タロウ アレクサンダー マクシミリアン ヨハネス フォン シュタインベルク";
// Staff names as an office writes them, and the longest the staff form takes.
const OFFICE_STAFF = ["佐藤 主任", "伊藤 職業指導員"];
const LONG_STAFF = "職".repeat(50);

const ids = { staff: [], users: [] };
let tracker;
let folder;

// Saves a screenshot of `locator` as `name` when asked to.
async function shoot(locator, name) {
  const dir = process.env.TV_SCREENSHOT_DIR;
  if (dir) await locator.screenshot({ path: path.join(dir, `${name}.png`) });
}

// Per cell of the tables matching `selector`: its column, its text, the lines its own
// text takes (distinct line boxes, buttons aside), whether its text is clipped, its
// title, its height, and per button in it the lines of the button's label.
function cell_facts(page, selector) {
  return page.evaluate((css) => {
    // The distinct line boxes of the text below `node`, leaving out `skip`'s text.
    const lines_of = (node, skip = null) => {
      const tops = new Set();
      const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        if (skip && text.parentElement.closest(skip)) continue;
        const range = document.createRange();
        range.selectNodeContents(text);
        for (const rect of range.getClientRects()) if (rect.width > 0) tops.add(Math.round(rect.top));
      }
      return tops.size;
    };
    const facts = [];
    for (const table of document.querySelectorAll(css)) {
      const heads = [...table.querySelectorAll("thead th")].map((th) => th.textContent.trim());
      for (const row of table.querySelectorAll("tbody tr:not(.row-spacer)")) {
        [...row.children].forEach((cell, index) => {
          facts.push({
            column: heads[index],
            text: cell.textContent.trim(),
            lines: lines_of(cell, "button"),
            clipped: cell.scrollWidth > cell.clientWidth + 1,
            title: cell.getAttribute("title"),
            height: row.getBoundingClientRect().height,
            buttons: [...cell.querySelectorAll("button")].map((button) => lines_of(button)),
          });
        });
      }
    }
    return facts;
  }, selector);
}

// The heads of a table, each with the lines it takes.
function head_lines(page, selector) {
  return page.evaluate((css) => {
    const table = document.querySelector(css);
    return [...table.querySelectorAll("thead th")].map((th) => {
      const range = document.createRange();
      range.selectNodeContents(th);
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      return [th.textContent.trim(), tops.size];
    });
  }, selector);
}

// The heads of a table, each with the most lines that one of its words takes (a word
// being a text node: a head marks where it may break by splitting its text there).
function head_word_lines(page, selector) {
  return page.evaluate((css) => {
    const table = document.querySelector(css);
    return [...table.querySelectorAll("thead th")].map((th) => {
      let most = 0;
      const walker = document.createTreeWalker(th, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(text);
        const rects = [...range.getClientRects()].filter((r) => r.width > 0);
        most = Math.max(most, new Set(rects.map((r) => Math.round(r.top))).size);
      }
      return [th.textContent.trim(), most];
    });
  }, selector);
}

// Fails unless every cell of `facts` in a column of `whole` takes one line.
function assert_whole(facts, whole, where) {
  for (const fact of facts.filter((f) => whole.includes(f.column))) {
    assert.ok(fact.lines <= 1, `${where}: ${fact.column} "${fact.text}" takes ${fact.lines} lines`);
    for (const lines of fact.buttons) assert.equal(lines, 1, `${where}: a button of ${fact.column} takes ${lines} lines`);
  }
}

// Fails unless the name column `column` is at least twelve characters wide and every
// name in it fills its lines: a 50-character name takes no more lines than twelve
// characters a line give.
async function assert_name_room(page, column, facts, where) {
  const room = await page.evaluate((head) => {
    const heads = [...document.querySelectorAll(".table-wrap thead th")].map((th) => th.textContent.trim());
    const cell = document.querySelector(`.table-wrap tbody td:nth-child(${heads.indexOf(head) + 1})`);
    const style = getComputedStyle(cell);
    const inner = cell.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return inner / parseFloat(style.fontSize);
  }, column);
  assert.ok(room >= 12, `${where}: ${column} is ${room.toFixed(1)} characters wide`);
  for (const fact of facts.filter((f) => f.column === column)) {
    const most = Math.ceil([...fact.text].length / Math.floor(room)) + 1;
    assert.ok(fact.lines <= most, `${where}: ${column} "${fact.text.slice(0, 12)}…" takes ${fact.lines} lines`);
  }
}

describe("tables readable at 960x720 and 800x600", () => {
  before(async () => {
    const staff = await set_up_through_commands(app, [...OFFICE_STAFF, LONG_STAFF]);
    const id_of = (name) => staff.find((member) => member.displayName === name).id;
    ids.staff = [...OFFICE_STAFF, LONG_STAFF].map(id_of);
    for (const name of ["山本 太郎", LONG_USER, WORDY_USER]) {
      const user = await must_invoke(app, "create_user", {
        input: user_input({ displayName: name, startDate: "2025-04-01", endDate: "2026-03-31" }),
      });
      ids.users.push(user.id);
    }
    const today = await page_today(app.page);
    for (const [index, staff_id] of ids.staff.entries()) {
      await must_invoke(app, "create_support_record", {
        input: record_input(ids.users[index], staff_id, today, { workContent: `作業${index}` }),
      });
    }
    folder = await mkdtemp(path.join(tmpdir(), "torvanelis-tables-"));
    await dismiss_setup_guide_for_good(app.page);
    tracker = track_requests(app.page);
  });

  after(async () => {
    await app.page.setViewportSize(viewport);
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  beforeEach(async () => {
    await app.page.setViewportSize(viewport);
    await fresh_home(app, tracker, ids.staff[0], OFFICE_STAFF[0]);
  });

  for (const size of SIZES) {
    const at = `${size.width}x${size.height}`;

    test(`the users table at ${at}: short cells whole, a 50-character name wrapped in its column`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      await nav_button(page, "利用者一覧").click();
      await wait_for_title(page, "利用者一覧");
      await settle(page, tracker);
      await shoot(page.locator("main.main-content"), `users-${at}`);
      const facts = await cell_facts(page, ".table-wrap table");
      assert_whole(facts, ["利用者コード", "利用状態", "利用開始日", "利用終了日", "操作"], at);
      await assert_name_room(page, "表示名", facts, at);
      for (const [head, lines] of await head_lines(page, ".table-wrap table")) assert.equal(lines, 1, `${at}: ${head}`);
      const register = page.getByRole("button", { name: "新しい利用者を登録" });
      const register_lines = await register.evaluate((button) => {
        const range = document.createRange();
        range.selectNodeContents(button);
        return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      });
      assert.equal(register_lines, 1, `${at}: 新しい利用者を登録 on one line`);
    });

    test(`the staff table at ${at}: short cells whole`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      await open_from_settings(page, "職員管理");
      await settle(page, tracker);
      await shoot(page.locator("main.main-content"), `staff-${at}`);
      const facts = await cell_facts(page, ".table-wrap table");
      assert_whole(facts, ["職員コード", "状態", "表示順", "操作"], at);
      await assert_name_room(page, "職員表示名", facts, at);
    });

    test(`the record lists at ${at}: the office's staff names whole, a longer one clipped with its title`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      for (const [view, title, name] of [
        ["home", HOME_TITLE, "home"],
        ["records", "支援記録一覧", "records"],
      ]) {
        await page.click(`.main-nav [data-nav="${view}"]`);
        await wait_for_title(page, title);
        await settle(page, tracker);
        const table = page.locator(".record-table").first();
        await table.waitFor();
        await shoot(table, `${name}-${at}`);
        const facts = await cell_facts(page, ".record-table");
        const staff_cells = facts.filter((fact) => fact.column === "記録職員名");
        assert.equal(staff_cells.length, 3, `${at} ${view}: three records`);
        for (const cell of staff_cells) {
          assert.equal(cell.title, cell.text, `${at} ${view}: the title of ${cell.text.slice(0, 8)}`);
          assert.equal(cell.clipped, cell.text === LONG_STAFF, `${at} ${view}: ${cell.text.slice(0, 8)} clipped`);
        }
        const heights = new Set(facts.map((fact) => Math.round(fact.height)));
        assert.equal(heights.size, 1, `${at} ${view}: rows of one height (${[...heights].join(", ")})`);
        assert_whole(facts, ["記録日", "利用者コード", "出席区分", "開始時刻", "終了時刻", "操作"], `${at} ${view}`);
        for (const [head, lines] of await head_word_lines(page, ".record-table")) {
          assert.equal(lines, 1, `${at} ${view}: the head ${head} breaks inside a word`);
        }
      }
    });

    test(`the audit list at ${at}: a clipped summary carries its whole text`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      await open_from_settings(page, "操作履歴");
      await settle(page, tracker);
      const table = page.locator(".table-wrap table").first();
      await table.waitFor();
      await shoot(page.locator("main .panel", { hasText: "履歴一覧" }), `audit-${at}`);
      const facts = await cell_facts(page, ".table-wrap table");
      for (const fact of facts.filter((f) => f.column === "概要" || f.column === "操作職員")) {
        assert.equal(fact.title, fact.text);
      }
      const summaries = facts.filter((f) => f.column === "概要");
      const shown = await page.evaluate(() => {
        const cell = document.querySelector(".table-wrap tbody td:nth-child(5)");
        return cell.clientWidth / parseFloat(getComputedStyle(cell).fontSize);
      });
      assert.ok(shown >= 14, `${at}: the summary shows ${shown.toFixed(1)} characters a line`);
      assert.ok(summaries.length > 0);
      // Where the window is narrow the time stands under the date: two lines, no more.
      assert_whole(facts, size.width > 820 ? ["日時", "対象", "操作", "詳細"] : ["対象", "操作", "詳細"], at);
      for (const fact of facts.filter((f) => f.column === "日時")) assert.ok(fact.lines <= 2, `${at}: ${fact.text}`);
    });

    test(`the 必須 badge and the restore confirmation's file name at ${at}`, async () => {
      const { page } = app;
      await page.setViewportSize(size);
      await open_from_settings(page, "パスワードと自動ロック");
      const badges = await page.evaluate(() =>
        [...document.querySelectorAll(".required, .optional")].map((badge) => Math.round(badge.getBoundingClientRect().height)),
      );
      assert.ok(badges.length > 0);
      for (const height of badges) assert.ok(height <= 26, `${at}: a badge ${height}px high`);

      const backup_path = path.join(folder, `トルバネル_バックアップ_2025年度_事業所全体_${size.width}.tvb`);
      await open_from_settings(page, "バックアップと復元");
      await app.post("/dialog/answers", [{ path: backup_path }]);
      await page.click('[data-action="create-backup"]');
      await wait_for_text(page, ".mock-status strong", `バックアップを作成しました。ファイル名: ${path.basename(backup_path)}`);
      await app.post("/dialog/answers", [{ path: backup_path }]);
      await page.click('[data-action="inspect-backup"]');
      await wait_for_dialog(page, "restore-backup");
      await next_frames(page);
      await shoot(page.locator(".modal"), `restore-${at}`);
      const extension_lines = await page.evaluate(() => {
        const extension = document.querySelector(".modal .file-extension");
        return extension ? extension.getClientRects().length : 0;
      });
      assert.equal(extension_lines, 1, `${at}: ".tvb" stands on one line`);
      await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
    });
  }
});
