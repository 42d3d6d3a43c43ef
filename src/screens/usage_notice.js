// Acknowledging the usage notice of the current version. The back end stores the
// acknowledgement; the notice stays open until that succeeds.
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { close_dialog_of_kind } from "../core/dialogs.js";
import { NOTICE_ACK_FAILURE_TEXT, fixed_failure_text } from "../shared/error_text.js";
import { open_operator_dialog_if_due } from "./operator.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { show_setup_guide_if_due } from "./setup_guide.js";

// "内容を確認しました": stores the acknowledgement, then offers the operator choice or
// the setup guide when either is due (neither while locked). A failure is told by the
// information panels. The reply is never dropped.
export const acknowledge_usage_notice = guarded("usage-notice", async () => {
  const state = page.state;
  try {
    const info = await commands.acknowledge_trial_notice();
    state.appInfo.value = info;
    close_dialog_of_kind(state, "trial-notice");
    state.message = "利用上の注意事項を確認しました。";
    open_operator_dialog_if_due();
    show_setup_guide_if_due();
  } catch (failure) {
    state.appInfo.errorMessage = fixed_failure_text(failure, NOTICE_ACK_FAILURE_TEXT);
  }
  render_app();
});
