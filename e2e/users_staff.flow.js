// The user and staff registers in Chromium against the test host: the empty user list,
// a user registered through the form with the code the back end assigns, the page's
// own date check, an edit that keeps the legal name stored earlier (checked through
// get_user, since the page never shows it), a refused save that keeps the input, a
// failed open; then the staff list with an archived member after the active ones, the
// initial-staff warning, a new member with an assigned code, the sort-order refusals,
// archiving and restoring through the form's state, and the archive dialog opened from
// both lists.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  must_invoke,
  texts_of,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
  open_home,
  set_up_home,
  row_with,
  staff_input,
  table_rows,
  user_input,
} from "./steps.js";

const app = use_app();

const GENERIC_FAILURE_TEXT =
  "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";

// Clicks the save button of the form and waits for the notice `notice`.
async function save_and_expect(page, notice) {
  await page.getByRole("button", { name: "保存する" }).click();
  await wait_for_text(page, ".toast", notice);
}

describe("user management", () => {
  before(async () => {
    await set_up_home(app, ["職員A"]);
  });

  test("an empty register shows the empty state and no table", async () => {
    const { page } = app;
    await page.locator('.main-nav [data-nav="users"]').click();
    await wait_for_title(page, "利用者一覧");
    await page.locator(".empty-state").waitFor();
    assert.deepEqual(await texts_of(page, ".empty-state strong"), ["利用者はまだ登録されていません"]);
    assert.equal(await page.locator("table").count(), 0);
  });

  test("a new user is checked by the page, then registered with the code the back end assigns", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "新しい利用者を登録" }).click();
    await wait_for_title(page, "利用者登録");
    assert.equal(await page.locator('[data-user-field="realName"]').count(), 0);
    assert.equal(await page.locator("input[readonly]").count(), 0);
    await page.fill('[data-user-field="displayName"]', "利用者A");
    await page.selectOption('[data-user-field="status"]', "paused");
    await page.fill('[data-user-field="startDate"]', "2024-04-01");
    await page.fill('[data-user-field="endDate"]', "2024-03-31");
    await page.getByRole("button", { name: "保存する" }).click();
    await wait_for_text(page, ".error-summary h3", "利用者情報を確認してください");
    assert.deepEqual(await texts_of(page, ".error-summary li"), ["利用終了日は利用開始日以降の日付にしてください。"]);
    assert.equal(await page.locator('[data-user-field="displayName"]').inputValue(), "利用者A");

    await page.fill('[data-user-field="endDate"]', "");
    await save_and_expect(page, "利用者を登録しました。");
    await wait_for_title(page, "利用者一覧");
    await page.locator("tbody tr").first().waitFor();
    assert.deepEqual(await table_rows(page), [
      ["U-0001", "利用者A", "休止中", "2024-04-01", "-", "編集その他の操作: 無効にする"],
    ]);
    const chip_prefix = await page.$eval(".user-status", (chip) => getComputedStyle(chip, "::before").content);
    assert.equal(chip_prefix, '"状態: "');
    const [listed] = await must_invoke(app, "list_users");
    assert.equal((await must_invoke(app, "get_user", { id: listed.id })).realName, "");
  });

  test("an edit keeps the legal name stored earlier, which the form never shows", async () => {
    const { page } = app;
    const created = await must_invoke(app, "create_user", {
      input: user_input({ displayName: "利用者B", realName: "山田 太郎", kana: "ヤマダ" }),
    });
    await open_home(page);
    await page.locator('.main-nav [data-nav="users"]').click();
    await row_with(page, "利用者B").getByRole("button", { name: "編集" }).click();
    await wait_for_title(page, "利用者編集");
    await page.locator('[data-user-field="displayName"][value="利用者B"]').waitFor();
    assert.equal(await page.locator("input[readonly]").inputValue(), "U-0002");
    assert.equal(await page.locator('[data-user-field="realName"]').count(), 0);
    assert.equal((await page.content()).includes("山田 太郎"), false);

    await page.fill('[data-user-field="displayName"]', "利用者B改");
    await page.fill('[data-user-field="startDate"]', "2024-05-01");
    await page.fill('[data-user-field="endDate"]', "2024-05-01");
    await save_and_expect(page, "利用者情報を保存しました。");
    await wait_for_title(page, "利用者一覧");
    await row_with(page, "利用者B改").waitFor();
    const stored = await must_invoke(app, "get_user", { id: created.id });
    assert.deepEqual(
      [stored.displayName, stored.realName, stored.kana, stored.startDate, stored.endDate],
      ["利用者B改", "山田 太郎", "ヤマダ", "2024-05-01", "2024-05-01"],
    );
  });

  test("a save the back end refuses shows its text and keeps the input", async () => {
    const { page } = app;
    const operator = (await must_invoke(app, "get_auth_state")).currentOperator;
    await must_invoke(app, "clear_current_operator");
    await row_with(page, "利用者A").getByRole("button", { name: "編集" }).click();
    await page.locator('[data-user-field="displayName"][value="利用者A"]').waitFor();
    await page.fill('[data-user-field="kana"]', "リヨウシャ");
    await page.getByRole("button", { name: "保存する" }).click();
    await wait_for_text(page, ".error-summary li", "重要な操作の前に、現在の操作職員を選択してください。");
    assert.deepEqual(await texts_of(page, ".screen-label"), ["利用者編集"]);
    assert.equal(await page.locator('[data-user-field="kana"]').inputValue(), "リヨウシャ");
    await must_invoke(app, "set_current_operator", { staffId: operator.staffId });
    await save_and_expect(page, "利用者情報を保存しました。");
  });

  test("the list opens the archive dialog for a user, labelled with code and name", async () => {
    const { page } = app;
    await row_with(page, "利用者A").getByRole("button", { name: "その他の操作: 無効にする" }).click();
    await wait_for_dialog(page, "archive");
    assert.deepEqual(await texts_of(page, ".modal-target"), ["対象: U-0001 利用者A"]);
    await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
    await wait_for_no_dialog(page);
  });

  test("opening a user archived meanwhile leaves a blank form whose archive button does nothing", async () => {
    const { page } = app;
    const [first] = await must_invoke(app, "list_users");
    await must_invoke(app, "archive_user", { id: first.id, reason: "利用終了のため" });
    await row_with(page, "利用者A").getByRole("button", { name: "編集" }).click();
    await wait_for_text(page, ".error-summary li", "対象の利用者が見つかりませんでした。一覧を再確認してください。");
    assert.equal(await page.locator('[data-user-field="displayName"]').inputValue(), "");
    assert.equal(await page.locator("input[readonly]").inputValue(), "");
    await page.getByRole("button", { name: "この利用者を無効にする" }).click();
    assert.equal(await page.locator(".modal-backdrop").count(), 0);
  });
});

describe("staff management", () => {
  before(async () => {
    const { page } = app;
    await must_invoke(app, "create_staff_member", {
      input: staff_input({ staffCode: "S-10", displayName: "鈴木", sortOrder: 5 }),
    });
    await must_invoke(app, "create_staff_member", {
      input: staff_input({ displayName: "佐藤", sortOrder: 1, memo: "夜勤担当", isArchived: true }),
    });
    await open_home(page);
    await page.getByRole("button", { name: "職員変更" }).click();
    await wait_for_dialog(page, "operator");
    await page.getByRole("button", { name: "職員を追加・編集する" }).click();
    await wait_for_title(page, "職員管理");
    await page.locator("tbody tr").nth(2).waitFor();
  });

  test("lists the archived member after the active ones, muted and without an archive button", async () => {
    const { page } = app;
    assert.deepEqual(await table_rows(page), [
      ["鈴木", "S-10", "有効", "5", "-", "編集その他の操作: 無効にする"],
      ["職員A", "STAFF-001", "有効", "10", "-", "編集その他の操作: 無効にする"],
      ["佐藤", "STAFF-002", "無効", "1", "夜勤担当", "編集新規記録候補には表示されません"],
    ]);
    assert.deepEqual(await texts_of(page, ".status-chip.muted-chip"), ["無効"]);
    assert.equal(await row_with(page, "佐藤").locator("[data-staff-archive]").count(), 0);
    assert.deepEqual(await texts_of(page, ".warning-box strong"), ["初期職員が登録されています"]);
  });

  test("the list opens the archive dialog for a member, labelled with the name", async () => {
    const { page } = app;
    await row_with(page, "鈴木").getByRole("button", { name: "その他の操作: 無効にする" }).click();
    await wait_for_dialog(page, "archive");
    assert.deepEqual(await texts_of(page, ".modal-target"), ["対象: 鈴木"]);
    await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
    await wait_for_no_dialog(page);
  });

  test("a new member starts at sort order 10, active; a negative or fractional order is refused", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "新しい職員を登録" }).click();
    await wait_for_title(page, "職員登録");
    assert.equal(await page.locator('[data-staff-field="sortOrder"]').inputValue(), "10");
    assert.equal(await page.locator('[data-staff-field="isArchived"]').inputValue(), "false");
    assert.equal(await page.locator(".danger-zone").count(), 0);
    await page.fill('[data-staff-field="displayName"]', "職員D");
    await page.fill('[data-staff-field="sortOrder"]', "-1");
    await page.getByRole("button", { name: "保存する" }).click();
    await wait_for_text(page, ".error-summary li", "表示順は0以上の数字で入力してください。");

    // The page lets a fraction pass; the command layer cannot read it as an integer
    // and refuses the call with a bare text, shown as the generic failure text.
    await page.fill('[data-staff-field="sortOrder"]', "2.5");
    await page.getByRole("button", { name: "保存する" }).click();
    await wait_for_text(page, ".error-summary li", GENERIC_FAILURE_TEXT);
    assert.equal(await page.locator('[data-staff-field="displayName"]').inputValue(), "職員D");
  });

  test("a new member saved with an empty code gets one from the back end", async () => {
    const { page } = app;
    await page.fill('[data-staff-field="sortOrder"]', "20");
    await save_and_expect(page, "職員を登録しました。");
    await wait_for_title(page, "職員管理");
    await row_with(page, "職員D").waitFor();
    const [, code] = (await table_rows(page)).find((cells) => cells[0] === "職員D");
    assert.match(code, /^STAFF-\d{3}$/);
  });

  test("renaming the initial member removes the warning", async () => {
    const { page } = app;
    await row_with(page, "職員A").getByRole("button", { name: "編集" }).click();
    await wait_for_title(page, "職員編集");
    await page.locator('[data-staff-field="displayName"][value="職員A"]').waitFor();
    await page.fill('[data-staff-field="displayName"]', "山田");
    await save_and_expect(page, "職員情報を保存しました。");
    await row_with(page, "山田").waitFor();
    assert.equal(await page.locator(".warning-box").count(), 0);
  });

  test("choosing 無効 in the form archives a member without a reason", async () => {
    const { page } = app;
    await row_with(page, "鈴木").getByRole("button", { name: "編集" }).click();
    await page.locator('[data-staff-field="displayName"][value="鈴木"]').waitFor();
    assert.equal(await page.locator(".danger-zone").count(), 1);
    await page.selectOption('[data-staff-field="isArchived"]', "true");
    await save_and_expect(page, "職員情報を保存しました。");
    await row_with(page, "鈴木").locator(".muted-chip").waitFor();
    const names = (await table_rows(page)).map((cells) => cells[0]);
    assert.deepEqual(names, ["山田", "職員D", "佐藤", "鈴木"]);
    const options = (await must_invoke(app, "list_staff_options")).map((option) => option.displayName);
    assert.equal(options.includes("鈴木"), false);
    // The page's own candidates follow: the operator dialog no longer offers the member.
    await page.getByRole("button", { name: "職員変更" }).click();
    await wait_for_dialog(page, "operator");
    assert.deepEqual(await texts_of(page, "[data-operator-select] option"), ["選択してください", "山田", "職員D"]);
    await page.locator(".modal").getByRole("button", { name: "キャンセル" }).click();
    await wait_for_no_dialog(page);
  });

  test("an archived member's form has no danger zone, and 有効 makes it active again", async () => {
    const { page } = app;
    await row_with(page, "佐藤").getByRole("button", { name: "編集" }).click();
    await page.locator('[data-staff-field="displayName"][value="佐藤"]').waitFor();
    assert.equal(await page.locator('[data-staff-field="isArchived"]').inputValue(), "true");
    assert.equal(await page.locator(".danger-zone").count(), 0);
    await page.selectOption('[data-staff-field="isArchived"]', "false");
    await save_and_expect(page, "職員情報を保存しました。");
    await row_with(page, "佐藤").locator("[data-staff-archive]").waitFor();
    assert.deepEqual(
      (await table_rows(page)).map((cells) => [cells[0], cells[2]]),
      [
        ["佐藤", "有効"],
        ["山田", "有効"],
        ["職員D", "有効"],
        ["鈴木", "無効"],
      ],
    );
    assert.deepEqual(app.page_errors, []);
  });
});
