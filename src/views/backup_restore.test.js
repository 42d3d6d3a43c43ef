// @vitest-environment happy-dom
// The backup view's last backup time after a creation or a restore, on a page bound to a
// stand-in root with a scripted bridge: the status read after the action decides it; where
// that read fails, the view shows the creation's own time (the back end stored that very
// text as the last backup time), or nothing where no time is known, and never an older
// time or "none" under the success.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { page } from "../core/page.js";
import { run_action } from "../core/registries.js";
import { scripted_page } from "../testing/scripted_page.js";
import { render_backup_view } from "./backup_restore.js";

const STATUS_FAILURE = { code: "BACKUP_DATABASE_FAILED", message: "バックアップを作成できませんでした。保存先と空き容量を確認してください。" };
const OLDER = { databaseFolderLabel: "アプリ専用データフォルダ", databaseFolderPath: "", lastBackupAt: "2025-01-05 09:00:00" };
const CREATED = { status: "created", fileName: "made.tvb", createdAt: "2026-02-03 10:20:30" };
const RESTORED = { autoBackupFileName: "トルバネル_before_restore_1.tvb", restoredAt: "2026-02-03 10:21:00" };

const status_fails = () => {
  throw STATUS_FAILURE;
};

let answers;

beforeEach(() => {
  let state;
  // Every other read (the lists after a restore, the lock state) answers nothing.
  ({ state, answers } = scripted_page({ answers: {}, otherwise: () => [] }));
  state.view = "backup";
  state.auth.currentOperator = { staffId: 1, staffNameSnapshot: "職員A" };
  state.dialog = { type: "restore-backup", token: "token-1", info: {} };
});

afterEach(() => vi.unstubAllGlobals());

// What the view shows as the last backup time now.
function last_backup_shown() {
  return /<dt>最終バックアップ日時<\/dt><dd>(.*?)<\/dd>/.exec(render_backup_view(page.state))[1];
}

describe("the last backup time after an action of the backup view", () => {
  it.each([
    ["a creation whose status read fails, an older time read before", "create-backup", CREATED, OLDER, status_fails, CREATED.createdAt],
    ["a creation whose status read fails, no status ever read", "create-backup", CREATED, null, status_fails, CREATED.createdAt],
    ["a creation whose reply gave no time, its status read failing", "create-backup", { ...CREATED, createdAt: null }, OLDER, status_fails, ""],
    ["a creation whose status read succeeds", "create-backup", CREATED, OLDER, () => ({ ...OLDER, lastBackupAt: CREATED.createdAt }), CREATED.createdAt],
    ["a cancelled creation", "create-backup", { status: "cancelled", fileName: null, createdAt: null }, OLDER, status_fails, OLDER.lastBackupAt],
    ["a restore whose status read fails", "confirm-restore-backup", RESTORED, OLDER, status_fails, ""],
    ["a restore whose status read says the restored data had no backup", "confirm-restore-backup", RESTORED, OLDER, () => ({ ...OLDER, lastBackupAt: "" }), "まだバックアップは作成されていません"],
  ])("%s", async (_, action, reply, held, status_read, shown) => {
    page.state.backup.status = held;
    page.state.backup.loading = false;
    answers.create_backup = reply;
    answers.restore_backup = reply;
    answers.get_backup_status = status_read;
    await run_action(action);
    expect(last_backup_shown()).toBe(shown);
  });

  it("is the status read's again once a later read succeeds", async () => {
    page.state.backup.status = OLDER;
    answers.create_backup = CREATED;
    answers.get_backup_status = status_fails;
    await run_action("create-backup");
    answers.get_backup_status = { ...OLDER, lastBackupAt: "2026-02-03 10:25:00" };
    await run_action("refresh-backup-status");
    expect(last_backup_shown()).toBe("2026-02-03 10:25:00");
  });
});
