// The unsaved-input guard: with unsaved input, choosing another view opens the warning
// and changes nothing else; "入力を続ける" stays; "移動する" moves with its notice and
// clears the mark; without unsaved input the menu moves at once. A dirty-marking control
// put into the view stands in for the forms of the views.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { use_app } from "./harness.js";
import {
  drawn,
  record_commands,
  texts_of,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_title,
  wait_for_view,
  nav_button,
  set_up_home,
} from "./steps.js";

const app = use_app();

// Puts a dirty-marking control into the current view and types into it.
async function type_unsaved_input(page) {
  // A drawing of a reply still on its way would take the stand-in control away again:
  // let the page's reads finish and their drawings happen first.
  await page.waitForLoadState("networkidle");
  await drawn(page);
  await page.$eval("main", (main) =>
    main.insertAdjacentHTML("beforeend", '<input id="probe" data-dirty="true" data-staff-field="memo">'),
  );
  await page.fill("#probe", "入力中");
}

describe("the unsaved-input guard", () => {
  let sent;

  before(async () => {
    await set_up_home(app, ["職員A"]);
    sent = record_commands(app.page);
  });

  test("opens the warning and changes nothing else", async () => {
    const { page } = app;
    await type_unsaved_input(page);
    await nav_button(page, "記録一覧").click();
    await wait_for_dialog(page, "unsaved");
    assert.deepEqual(await texts_of(page, ".modal p"), ["入力内容が保存されていません。画面を移動しますか？"]);
    assert.deepEqual(await texts_of(page, ".modal button"), ["入力を続ける", "移動する"]);
    assert.deepEqual(await texts_of(page, ".screen-label"), ["ホーム"]);
    assert.deepEqual(await texts_of(page, ".main-nav .is-active"), ["ホーム"]);
  });

  test("stays on the view with 入力を続ける, and asks again on the next move", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "入力を続ける" }).click();
    await wait_for_no_dialog(page);
    assert.deepEqual(await texts_of(page, ".screen-label"), ["ホーム"]);
    await nav_button(page, "利用者一覧").click();
    await wait_for_dialog(page, "unsaved");
  });

  test("moves with 移動する and tells so", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "移動する" }).click();
    await wait_for_no_dialog(page);
    assert.deepEqual(await texts_of(page, ".screen-label"), ["利用者一覧"]);
    assert.deepEqual(await texts_of(page, ".toast"), ["保存せず移動した想定です。入力内容は画面モック上で破棄されました。"]);
  });

  test("moves at once without unsaved input, clearing the notice", async () => {
    const { page } = app;
    await nav_button(page, "CSV出力").click();
    await wait_for_title(page, "CSV出力");
    assert.equal(await page.locator(".modal-backdrop").count(), 0);
    assert.equal(await page.locator(".toast").count(), 0);
  });

  test("does not ask when the view chosen is the one shown", async () => {
    const { page } = app;
    await nav_button(page, "管理・設定").click();
    await wait_for_view(page, "管理・設定");
    await type_unsaved_input(page);
    await nav_button(page, "管理・設定").click();
    await wait_for_view(page, "管理・設定");
    assert.equal(await page.locator(".modal-backdrop").count(), 0);
  });

  test("reads the staff lists again when staff management is left", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "職員変更" }).click();
    await wait_for_dialog(page, "operator");
    await page.getByRole("button", { name: "職員を追加・編集する" }).click();
    await wait_for_title(page, "職員管理");
    assert.deepEqual(await texts_of(page, ".toast"), ["職員A/B/Cの編集、新しい職員の登録、不要な職員の無効化ができます。"]);
    assert.deepEqual(await texts_of(page, ".operator-status strong"), ["職員A"]);
    const before_leaving = sent.filter((name) => name === "list_staff_members").length;
    const reread = page.waitForResponse((response) => response.url().endsWith("/invoke/list_staff_options"));
    await nav_button(page, "ホーム").click();
    await wait_for_view(page, "ホーム");
    await reread;
    assert.equal(sent.filter((name) => name === "list_staff_members").length, before_leaving + 1);
  });

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
