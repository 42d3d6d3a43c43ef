// The settings hub: the cards to the administrative views, the detailed application
// information, the advice on device encryption and what the tool does not do.
import { provide_view } from "../core/registries.js";
import { render_button } from "../core/html.js";
import { render_action_grid } from "./common/action_card.js";
import { render_app_info_panel } from "./common/info_panels.js";

// The cards, in their order: target view, title, text, featured.
const SETTINGS_CARDS = Object.freeze([
  ["security", "パスワードと自動ロック", "起動時のロック、自動ロック時間、パスワード変更を管理します。", true],
  ["backup", "バックアップと復元", "SQLiteデータを手動で退避し、検査済みバックアップから復元します。", false],
  ["staff", "職員管理", "職員候補の登録、編集、有効・無効、表示順を管理します。", false],
  ["users", "利用者管理", "利用者の表示名、利用状態、利用開始日などを管理します。", false],
  ["audit", "操作履歴", "登録、変更、無効化、設定変更などの履歴を確認します。", false],
  ["test-menu", "試作用メニュー", "開発確認用のサンプルデータや確認表示を扱います。", false],
]);

// The settings hub view.
export function render_settings_view(state) {
  return [
    '<h2 id="screen-title">管理・設定</h2>',
    '<p class="subtext">職員名、利用者管理、パスワード、アプリ情報、試作用データを確認する画面です。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "ホームへ戻る", 'data-nav="home"')}</div>`,
    render_action_grid("action-grid settings-grid", "管理メニュー", SETTINGS_CARDS),
    render_app_info_panel(state, true),
    '<section class="panel">',
    '<div class="panel-header"><h3>端末暗号化の確認</h3><span class="sample-label">推奨</span></div>',
    "<p>このアプリのデータベースは暗号化されていません。実在する個人情報を扱う場合は、WindowsのBitLockerまたはデバイス暗号化を有効にしてください。Windows Homeでは環境により「デバイスの暗号化」と表示される場合があります。</p>",
    "</section>",
    '<section class="panel">',
    '<div class="panel-header"><h3>現在未実装の機能</h3><span class="sample-label">未実装</span></div>',
    '<ul class="plain-list"><li>データベース暗号化、バックアップ暗号化</li><li>操作履歴の編集、削除、CSV出力</li><li>PDF出力、Excel形式の出力</li></ul>',
    "</section>",
  ].join("");
}

provide_view("settings", render_settings_view);
