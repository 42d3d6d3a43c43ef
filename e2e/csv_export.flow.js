// The CSV export view in Chromium against the test host: entering the view counts at
// once with the record list's filters; an export that finds nothing opens no dialog and
// sends no export; entering from the record list takes over a month typed there but
// never searched with; an export through a scripted save dialog writes the file whose
// bytes the test reads back (byte-order mark, header, quoting, CR LF); a dismissed
// dialog keeps the count; "条件をクリア" counts every month.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  drawn,
  must_invoke,
  record_commands,
  set_up_through_commands,
  texts_of,
  wait_for_text,
  wait_for_title,
  open_home,
  record_input,
} from "./steps.js";

const app = use_app();

const HEADER =
  "記録日,利用者コード,表示名,出席区分,開始時刻,終了時刻,作業内容,体調,気分,本人の発言,できたこと,困難だったこと,職員が行った支援,次回への申し送り,記録職員名,登録日時,更新日時";

// The text of the count panel's two lines.
async function count_panel(page) {
  return texts_of(page, ".csv-count-panel > *");
}

// Waits until the count panel reads `count_line` and `note`.
async function wait_for_panel(page, count_line, note) {
  await wait_for_text(page, ".csv-count-panel strong", count_line);
  await wait_for_text(page, ".csv-count-panel span", note);
}

describe("the CSV export view", () => {
  let folder;
  let may;
  let sent;

  before(async () => {
    const [staff] = await set_up_through_commands(app, ["職員A"]);
    const user = await must_invoke(app, "create_user", {
      input: { displayName: "利用者A", realName: "本名 花子", kana: "", note: "", status: "active", startDate: "", endDate: "" },
    });
    const create = (fields) =>
      must_invoke(app, "create_support_record", {
        // Plain defaults with no times and no work content, the given fields over them.
        input: record_input(user.id, staff.id, fields.recordDate, { startTime: "", endTime: "", workContent: "", ...fields }),
      });
    may = [
      await create({
        recordDate: "2024-05-10",
        startTime: "09:30",
        endTime: "15:00",
        workContent: "袋詰め, 検品",
        personWords: '「"楽しい"」と話す',
        achievements: "一行目\n二行目",
        difficulties: "途中 の空白",
      }),
      await create({ recordDate: "2024-05-11", workContent: "清掃" }),
    ];
    await create({ recordDate: "2024-06-03", workContent: "軽作業" });
    folder = await mkdtemp(path.join(tmpdir(), "torvanelis-csv-"));
    await open_home(app.page);
    sent = record_commands(app.page);
  });

  after(async () => {
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  test("an export that finds nothing opens no dialog and sends no export", async () => {
    const { page } = app;
    // The record list's filters hold the current month, which has no records.
    await page.locator('.main-nav [data-nav="csv"]').click();
    await wait_for_title(page, "CSV出力");
    await wait_for_panel(page, "出力件数: 0件", "出力する支援記録がありません。");
    // The export counts again first. The page draws a frame after the click, so the button
    // may not look busy yet when it is read: wait for that count's reply, then its drawing.
    const recount = page.waitForResponse((response) =>
      response.url().endsWith("/invoke/count_support_records_for_export"),
    );
    await page.getByRole("button", { name: "CSVを出力する" }).click();
    await recount;
    await drawn(page);
    await page.waitForFunction(() => !document.querySelector('[data-action="export-csv"]').disabled);
    assert.deepEqual(await count_panel(page), ["出力件数: 0件", "出力する支援記録がありません。"]);
    assert.deepEqual((await app.get("/dialog/calls")).body, []);
    assert.equal(sent.filter((name) => name === "count_support_records_for_export").length, 2);
    assert.equal(sent.includes("export_support_records_csv"), false);
  });

  test("entering from the record list counts with a month typed there but never searched with", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "記録一覧へ戻る" }).click();
    await wait_for_text(page, ".screen-label", "支援記録一覧");
    await page.fill('[data-filter-field="month"]', "2024-05");
    await page.locator('.main-nav [data-nav="csv"]').click();
    await wait_for_title(page, "CSV出力");
    await wait_for_panel(page, "出力件数: 2件", "2件の支援記録を出力します。");
    assert.equal(await page.locator('[data-csv-filter-field="month"]').inputValue(), "2024-05");
    assert.deepEqual(await texts_of(page, ".column-list li"), HEADER.split(","));
  });

  test("an export through the save dialog writes the file, byte for byte", async () => {
    const { page } = app;
    const file = path.join(folder, "五月分.csv");
    assert.equal((await app.post("/dialog/answers", [{ path: file }])).status, 200);
    await page.getByRole("button", { name: "CSVを出力する" }).click();
    await wait_for_panel(page, "出力件数: 2件", "CSVを出力しました。ファイル名: 五月分.csv / 出力件数: 2件");
    assert.deepEqual(await texts_of(page, ".toast"), ["CSVを出力しました。"]);
    assert.deepEqual((await app.get("/dialog/calls")).body, [
      { kind: "save", filterName: "CSV", extensions: ["csv"], defaultName: "支援記録_2024-05.csv" },
    ]);

    const [tenth, eleventh] = may;
    const expected = [
      HEADER,
      `2024-05-11,U-0001,利用者A,出席,,,清掃,良好,安定,,,,,,職員A,${eleventh.createdAt},${eleventh.updatedAt}`,
      `2024-05-10,U-0001,利用者A,出席,09:30,15:00,"袋詰め, 検品",良好,安定,"「""楽しい""」と話す","一行目\n二行目",途中 の空白,,,職員A,${tenth.createdAt},${tenth.updatedAt}`,
    ]
      .map((line) => `${line}\r\n`)
      .join("");
    const bytes = await readFile(file);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal(bytes.subarray(3).toString("utf8"), expected);
    assert.equal(bytes.toString("utf8").includes("本名 花子"), false);
  });

  test("a dismissed dialog tells so and keeps the recounted number", async () => {
    const { page } = app;
    // The answer queue is empty, so the host dismisses the next dialog.
    await page.getByRole("button", { name: "CSVを出力する" }).click();
    await wait_for_panel(page, "出力件数: 2件", "CSV出力をキャンセルしました。");
    assert.equal((await app.get("/dialog/calls")).body.length, 2);
  });

  test("a changed filter shows the count as unknown; 条件をクリア counts every month", async () => {
    const { page } = app;
    await page.selectOption('[data-csv-filter-field="attendanceCode"]', "absent");
    // Input draws nothing; opening and closing the operator dialog draws the view again.
    await page.getByRole("button", { name: "職員変更" }).click();
    await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
    await wait_for_panel(page, "出力件数: 未確認", "条件が変更されました。出力前に件数を確認してください。");
    assert.equal(await page.locator('[data-csv-filter-field="attendanceCode"]').inputValue(), "absent");
    await page.getByRole("button", { name: "条件をクリア" }).click();
    await wait_for_panel(page, "出力件数: 3件", "3件の支援記録を出力します。");
    assert.equal(await page.locator('[data-csv-filter-field="month"]').inputValue(), "");
    assert.equal(await page.locator('[data-csv-filter-field="attendanceCode"]').inputValue(), "");
    assert.deepEqual(app.page_errors, []);
  });
});
