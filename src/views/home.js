// The home view, shown after unlocking: what the tool is for, a reminder about personal
// data, the database and application panels, the cards to the main tasks and the three
// newest support records of the list as last loaded.
import { provide_view } from "../core/registries.js";
import { render_button } from "../core/html.js";
import { render_action_grid } from "./common/action_card.js";
import { render_app_info_panel, render_database_status_panel } from "./common/info_panels.js";
import { render_record_table } from "./records_list.js";

// The five cards, in their order: target view, title, text, featured.
const HOME_CARDS = Object.freeze([
  ["record-new", "新しい支援記録を入力", "記録フォームの見た目を確認します。", true],
  ["records", "記録を探す", "月別、利用者別の一覧イメージを確認します。", false],
  ["users", "利用者を管理", "利用者一覧と登録画面を確認します。", false],
  ["csv", "CSV出力", "CSV出力前の注意表示を確認します。", false],
  ["settings", "管理・設定", "職員管理、アプリ情報、試作用メニューを開きます。", false],
]);

// How many of the loaded records the home view shows.
const RECENT_RECORD_COUNT = 3;

// The home view.
export function render_home_view(state) {
  return [
    '<section class="home-layout">',
    '<div class="intro-panel"><h2 id="screen-title">B型事業所の支援記録を整理する補助ツール</h2><p>利用者管理、支援記録管理、検索・絞り込み、CSV出力、バックアップと復元をPC内のSQLiteで利用できます。</p></div>',
    '<div class="mock-status" role="note"><strong>1.0.0です</strong><span>実在する個人情報を扱う場合は、Windowsログインパスワード、BitLockerまたはデバイス暗号化、バックアップ保管場所を確認してください。</span></div>',
    render_database_status_panel(state, false),
    render_app_info_panel(state, false),
    render_action_grid("action-grid", "主要操作", HOME_CARDS),
    '<section class="panel">',
    '<div class="panel-header"><h3>最近の記録</h3><span class="sample-label">SQLiteの記録</span></div>',
    render_record_table(state.records.items.slice(0, RECENT_RECORD_COUNT), false),
    "</section>",
    '<section class="panel">',
    '<div class="panel-header"><h3>確認用メニュー</h3></div>',
    `<div class="button-row">${render_button("secondary-button", "管理・設定を開く", 'data-nav="settings"')}</div>`,
    "</section>",
    "</section>",
  ].join("");
}

provide_view("home", render_home_view);
