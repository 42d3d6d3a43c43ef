// The test menu: the fictitious sample data set (its status, and its installation after
// a confirmation), previews of the record form's error list, the double-entry warning
// and the archive confirmation that change no data, the switch that marks unsaved
// input, and the developer forms of the two status panels. The record form's two
// previews are the record form's own buttons (record_form.js provides them), the archive
// preview opens the core's archive dialog; this module draws the view and provides the
// actions of its other buttons.
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { close_dialog, open_dialog } from "../core/dialogs.js";
import { error_message_of } from "../shared/error_text.js";
import { provide_actions, provide_dialog, provide_view } from "../core/registries.js";
import { escape_html, render_button, render_error_block, render_fact } from "../core/html.js";
import {
  load_audit_logs,
  load_database_status,
  load_sample_data_status,
  load_support_records,
  load_users,
} from "../core/loaders.js";
import { page } from "../core/page.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { render_app } from "../core/render.js";
import { sent_from, tell_outcome } from "../state/outcomes.js";
import { sample_data_installed } from "../state/settings_part.js";
import { count_csv_records } from "./csv_export.js";
import { render_app_info_panel, render_database_status_panel } from "./common/info_panels.js";

// "サンプルデータを入れる" of the dialog: installs the set, then reads again, side by side,
// the lists and counts that it changes. The staff lists follow at their next read. The
// outcome is never dropped: the success is the toast; a failure goes to the test menu
// while it is shown, else to the toast.
const confirm_sample_data_install = guarded("sample-data", async () => {
  const state = page.state;
  const { sampleData } = state;
  close_dialog(state);
  sampleData.installing = true;
  sampleData.errorMessage = "";
  state.message = "";
  render_app();
  const origin = sent_from(state);
  try {
    const status = await commands.install_sample_data();
    sampleData.status = status;
    state.message = "サンプルデータを追加しました。";
    await Promise.all([
      load_users(),
      load_support_records(),
      count_csv_records(),
      load_database_status(),
      load_audit_logs(),
    ]);
  } catch (failure) {
    const place = (text) => {
      sampleData.errorMessage = text;
    };
    tell_outcome(state, origin, error_message_of(failure), place, { unlock_empties: true });
  }
  sampleData.installing = false;
  render_app({ reveal: outcome_boxes("confirm-sample-data") });
});

// The sample-data status panel.
function render_sample_panel(state) {
  const sample_data = state.sampleData;
  const status = sample_data.status;
  const installed = sample_data_installed(state);
  const pill = sample_data.loading ? "確認中" : installed ? "追加済み" : "未追加";
  return [
    '<section class="panel">',
    `<div class="panel-header"><h3>サンプルデータの状態</h3><span class="sample-label">${pill}</span></div>`,
    sample_data.errorMessage ? render_error_block("サンプルデータを確認できませんでした", sample_data.errorMessage, { outcome: "sample-error" }) : "",
    '<dl class="db-status-list">',
    render_fact("サンプル種類", status ? status.sampleSetCode : "initial_v1"),
    render_fact("利用者", `${status ? status.sampleUserCount : 0}件`),
    render_fact("支援記録", `${status ? status.sampleRecordCount : 0}件`),
    "</dl>",
    "<p>利用者A、利用者B、利用者C、サンプル職員A、サンプル職員B、サンプル職員Cはすべて画面確認用の架空データです。実在する個人情報は使用しません。</p>",
    installed
      ? '<div class="mock-status" role="status"><strong>サンプルデータはすでに追加されています。</strong><span>もう一度押しても重複投入しない設計です。</span></div>'
      : "",
    "</section>",
  ].join("");
}

// The test menu view.
export function render_test_menu_view(state) {
  const { sampleData } = state;
  return [
    '<h2 id="screen-title">試作用メニュー</h2>',
    '<p class="subtext">通常操作から誤って実行しにくい確認用の画面です。架空データの投入と画面表示の確認を行います。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "管理・設定へ戻る", 'data-nav="settings"')}</div>`,
    '<div class="test-menu">',
    render_button(
      "primary-button",
      "サンプルデータを入れる",
      'data-action="open-sample-data-confirm"',
      sampleData.installing || sample_data_installed(state),
    ),
    render_button("secondary-button", "サンプルデータの状態を確認", 'data-action="refresh-sample-status"'),
    render_button("secondary-button", "入力エラー表示を確認", 'data-action="show-errors"'),
    render_button("secondary-button", "二重登録警告を確認", 'data-action="show-duplicate"'),
    render_button("secondary-button", "無効化確認ダイアログを確認", 'data-archive="試作用データ"'),
    render_button("secondary-button", "未保存警告を確認するためフォーム入力済みにする", 'data-action="mark-dirty"'),
    "</div>",
    render_sample_panel(state),
    render_database_status_panel(state, true),
    render_app_info_panel(state, true),
  ].join("");
}

// The body of the sample-data confirmation.
export function render_sample_data_dialog_body(state) {
  return [
    "<p>架空の利用者と支援記録を追加します。<br>実在する個人情報は使用しません。</p>",
    '<div class="button-row end">',
    render_button("plain-button", "キャンセル", 'data-action="close-dialog"'),
    render_button("primary-button", "サンプルデータを入れる", 'data-action="confirm-sample-data"', state.sampleData.installing),
    "</div>",
  ].join("");
}

provide_view("test-menu", render_test_menu_view);
provide_dialog("sample-data", { title: "サンプルデータ投入確認", body: render_sample_data_dialog_body });
provide_actions({
  "open-sample-data-confirm": () => {
    const state = page.state;
    if (sample_data_installed(state)) {
      state.message = "サンプルデータはすでに追加されています。";
    } else {
      open_dialog(state, { type: "sample-data" });
    }
    render_app({ reveal: outcome_boxes("open-sample-data-confirm") });
  },
  "confirm-sample-data": () => confirm_sample_data_install(),
  "refresh-sample-status": () => load_sample_data_status({ reveal: outcome_boxes("refresh-sample-status") }),
  "mark-dirty": () => {
    page.state.dirty = true;
    page.state.message = "未保存の入力がある状態にしました。メニューで別画面へ移動すると確認が表示されます。";
    render_app({ reveal: outcome_boxes("mark-dirty") });
  },
});
