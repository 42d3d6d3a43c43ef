// Acknowledging the usage notice of the current version. The back end stores the
// acknowledgement; the notice stays open until that succeeds, and tells a failure itself.
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { close_dialog_of_kind, dialog_of_kind } from "../core/dialogs.js";
import { NOTICE_ACK_FAILURE_TEXT, fixed_failure_text } from "../shared/error_text.js";
import { open_operator_dialog_if_due } from "./operator.js";
import { page } from "../core/page.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { render_app } from "../core/render.js";
import { show_setup_guide_if_due } from "./setup_guide.js";
import { render_button, render_button_row, render_error_block } from "../core/html.js";
import { provide_dialog } from "../core/registries.js";

// "内容を確認しました": stores the acknowledgement, then offers the operator choice or
// the setup guide when either is due (neither while locked). A failure is told by the
// information panels and by the notice itself, which stands over them, or over the
// initial-staff screen, which has no panel. The reply is never dropped.
export const acknowledge_usage_notice = guarded("usage-notice", async () => {
  const state = page.state;
  try {
    const info = await commands.acknowledge_trial_notice();
    // The fresh information replaces a failure told before, of this or of a read.
    state.appInfo.value = info;
    state.appInfo.errorMessage = "";
    close_dialog_of_kind(state, "trial-notice");
    state.message = "利用上の注意事項を確認しました。";
    open_operator_dialog_if_due();
    show_setup_guide_if_due();
  } catch (failure) {
    const text = fixed_failure_text(failure, NOTICE_ACK_FAILURE_TEXT);
    state.appInfo.errorMessage = text;
    const notice = dialog_of_kind(state, "trial-notice");
    if (notice) notice.errorMessage = text;
  }
  render_app({ reveal: outcome_boxes("acknowledge-trial-notice") });
});

// The usage notice: three lines, the failure of the last acknowledgement when there was
// one, and the one way out, acknowledging it.
function render_trial_notice_body(state) {
  const failure = state.dialog.errorMessage;
  return [
    "<p>このアプリはPC内に記録を保存します。<br>個人情報は事業所の管理ルールに従って取り扱ってください。<br>詳しい注意事項は管理・設定から確認できます。</p>",
    failure ? render_error_block(null, failure, { outcome: "trial-notice-error" }) : "",
    render_button_row([render_button("primary-button", "内容を確認しました", 'data-action="acknowledge-trial-notice"')]),
  ].join("");
}

provide_dialog("trial-notice", { title: "利用上のご案内", body: render_trial_notice_body });
