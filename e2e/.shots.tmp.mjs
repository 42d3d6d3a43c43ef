import { execFileSync } from "node:child_process";
import path from "node:path";
import { start_app } from "./harness.js";
import { set_up_through_commands, must_invoke, TEST_PASSWORD } from "./steps.js";
import { record_input, user_input, page_today } from "./flow_steps.js";
const app = await start_app();
try {
  const [staff] = await set_up_through_commands(app);
  const user = await must_invoke(app, "create_user", { input: user_input({ displayName: "山田 花子（やまだ はなこ）長い名前の利用者" }) });
  const today = await page_today(app.page);
  await must_invoke(app, "create_support_record", { input: record_input(user.id, staff.id, today) });
  const cols = "user_id, record_date, attendance_code, attendance_label, start_time, end_time, condition_code, condition_label, mood_code, mood_label, staff_id, staff_name_snapshot";
  execFileSync("sqlite3", [path.join(app.data_dir, "torva_nelis_quamo.sqlite3"), `WITH RECURSIVE n(x) AS (SELECT 2 UNION ALL SELECT x+1 FROM n WHERE x < 10000) INSERT INTO support_records (${cols}, work_content, duplicate_key) SELECT ${cols}, 'w'||x, 'c'||x FROM support_records, n WHERE support_records.id=1;`]);
  const page = app.page;
  await page.evaluate(() => localStorage.setItem("torva-nelis-quamo-setup-guide:1.0.0", "acknowledged"));
  await must_invoke(app, "set_current_operator", { staffId: staff.id });
  await page.reload();
  await page.waitForSelector(".operator-status strong");
  for (const [w, h] of [[960, 720], [800, 600]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.click('[data-nav="records"]');
    await page.waitForSelector('tr[aria-rowindex="2"]');
    await page.waitForTimeout(300);
    await page.screenshot({ path: `/tmp/i16d-shots/records-${w}.png` });
    await page.evaluate(() => window.scrollTo(0, 5000));
    await page.waitForTimeout(300);
    await page.screenshot({ path: `/tmp/i16d-shots/records-scrolled-${w}.png` });
    await page.click('[data-nav="settings"]');
    await page.locator(".action-card", { hasText: "操作履歴" }).click();
    await page.waitForSelector("[data-audit-detail]");
    await page.waitForTimeout(300);
    await page.screenshot({ path: `/tmp/i16d-shots/audit-${w}.png` });
    await page.click('[data-nav="record-new"]');
    await page.waitForTimeout(300);
    await page.screenshot({ path: `/tmp/i16d-shots/form-${w}.png` });
  }
} finally { await app.close(); }
