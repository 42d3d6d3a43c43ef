// The two status panels that the home view, the settings hub and the test menu share:
// the application information (AppInfo, read at start-up) and the database status
// (DatabaseStatus, read after unlocking and by the panel's re-check, which also runs the
// back end's initialisation again). Each shows what the state holds: still loading, the
// failure, or the values.
import { PRODUCT_TITLE } from "../../shared/constants.js";
import { outcome_boxes, outcome_mark } from "../../shared/outcome_boxes.js";
import { provide_actions } from "../../core/registries.js";
import { escape_html, render_button, render_fact } from "../../core/html.js";
import { load_database_status } from "../../core/loaders.js";
import { page } from "../../core/page.js";
import { render_app } from "../../core/render.js";
import { toggle_db_details } from "../../state/settings_part.js";

// A panel's head: its title and its pill.
function panel_header(title, pill) {
  return `<div class="panel-header"><h3>${escape_html(title)}</h3><span class="sample-label">${escape_html(pill)}</span></div>`;
}

// The application information panel; `detailed` adds the usage caution (settings hub
// and test menu). Nothing while there is neither a read under way, a failure nor a value.
export function render_app_info_panel(state, detailed = false) {
  const { appInfo } = state;
  if (appInfo.loading) {
    return `<section class="db-status-panel" aria-live="polite">${panel_header("アプリ情報", "確認中")}<span>アプリのバージョンと注意事項を確認しています。</span></section>`;
  }
  if (appInfo.errorMessage) {
    return `<section class="db-status-panel db-status-panel-error" role="alert"${outcome_mark("app-info-error")}>${panel_header("アプリ情報", "確認失敗")}<span>${escape_html(appInfo.errorMessage)}</span></section>`;
  }
  const info = appInfo.value;
  if (!info) return "";
  const protection = info.passwordProtection ? "アプリ起動時のパスワード保護あり" : "パスワード未設定";
  return [
    '<section class="db-status-panel" aria-label="アプリ情報">',
    panel_header("アプリ情報", PRODUCT_TITLE),
    '<dl class="db-status-list">',
    render_fact("アプリ名", info.appName),
    render_fact("外部通信", info.externalNetwork ? "あり" : "なし"),
    render_fact("保存先", info.storageLabel),
    render_fact("保護機能", `${protection} / 暗号化なし`),
    "</dl>",
    detailed
      ? '<div class="warning-box" role="note"><strong>利用上の注意</strong><span>このアプリは業務補助用のアプリです。法定記録、請求、加算、制度判断を代替しません。DBとバックアップは暗号化されないため、個人情報を扱う場合は管理されたWindows PCで使用してください。</span></div>'
      : "",
    "</section>",
  ].join("");
}

// The database details of the developer form: file name, folder and tables.
function render_developer_detail(status) {
  const tables = (Array.isArray(status.tables) ? status.tables : []).map((name) => escape_html(name)).join(", ");
  return [
    '<div class="developer-detail">',
    `<p><strong>DBファイル名:</strong> ${escape_html(status.databaseFileName)}</p>`,
    `<p><strong>DB保存フォルダ:</strong> ${escape_html(status.databaseFolderPath)}</p>`,
    `<p><strong>作成済みテーブル:</strong> ${tables}</p>`,
    "</div>",
  ].join("");
}

// The database status panel; `developer` (the test menu) adds the re-check, the toggle
// and, while toggled on, the technical details.
export function render_database_status_panel(state, developer = false) {
  const { dbStatus } = state;
  const title = developer ? "データベース状態（開発確認用）" : "データベース状態";
  if (dbStatus.loading) {
    return `<section class="db-status-panel" aria-live="polite"${outcome_mark("db-status")}>${panel_header(title, "確認中")}<span>データベースの初期状態を確認しています。</span></section>`;
  }
  if (dbStatus.errorMessage) {
    return [
      `<section class="db-status-panel db-status-panel-error" role="alert"${outcome_mark("db-status")}>`,
      panel_header(title, "確認失敗"),
      `<span>${escape_html(dbStatus.errorMessage)}</span>`,
      `<div class="button-row">${render_button("secondary-button", "再確認する", 'data-action="refresh-db-status"')}</div>`,
      "</section>",
    ].join("");
  }
  const status = dbStatus.value;
  if (!status) return "";
  const parts = [
    `<section class="db-status-panel" aria-live="polite"${outcome_mark("db-status")}>`,
    panel_header(title, "開発確認"),
    '<dl class="db-status-list">',
    render_fact("状態", status.initialized ? "初期化済み" : "未初期化"),
    render_fact("職員候補", `${status.staffCount}件`),
    render_fact("選択肢", `${status.choiceCount}件`),
    render_fact("保存場所", status.databaseFolderLabel),
    "</dl>",
  ];
  if (developer) {
    parts.push(
      '<div class="button-row">',
      render_button("secondary-button", "DB状態を再確認", 'data-action="refresh-db-status"'),
      render_button(
        "plain-button",
        dbStatus.detailsVisible ? "詳細を隠す" : "開発確認用の詳細を表示",
        'data-action="toggle-db-details"',
      ),
      "</div>",
    );
    if (dbStatus.detailsVisible) parts.push(render_developer_detail(status));
  }
  parts.push("</section>");
  return parts.join("");
}

provide_actions({
  "refresh-db-status": async () => {
    await load_database_status();
    render_app({ reveal: outcome_boxes("refresh-db-status") });
  },
  "toggle-db-details": () => {
    toggle_db_details(page.state);
    render_app();
  },
});
