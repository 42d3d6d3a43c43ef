# The operator dialog's error in the real window, driven through WebKitWebDriver and the
# automation test build, at 800x600: the dialog opened from the header with nobody
# chosen, 選択する pressed by a real Enter key (xdotool) shows its error inside the
# dialog, and the dialog, which scrolls at this size, keeps that error, the focused
# 選択する and キャンセル beside it wholly in its shown part; 選択を解除 against a database
# whose security settings cannot be read tells its failure in the dialog, and the page
# and the back end agree on no operator (an audited change is refused). Sourced by
# run_window_checks.sh; it uses that script's helpers, those of session.sh, and those of
# first_start_window_check.sh and close_question_window_check.sh (make_close_data,
# unlock_to_home, click_on, shown, text_shown, step).

# Where the dialog's error, the focused control and キャンセル stand, as JSON: each whole
# inside the dialog's shown part and the window, what holds the focus, and whether the
# dialog scrolls.
operator_error_facts() {
  run_script 'const dialog = document.querySelector(".modal");
    const frame = dialog.getBoundingClientRect();
    const top = frame.top + dialog.clientTop;
    const bottom = Math.min(top + dialog.clientHeight, window.innerHeight);
    const whole = (element) => {
      const rect = element.getBoundingClientRect();
      return rect.top >= top - 1 && rect.bottom <= bottom + 1;
    };
    const error = dialog.querySelector("[data-outcome=\"operator-choice-error\"]");
    const focused = document.activeElement;
    const cancel = dialog.querySelector("[data-action=\"close-dialog\"]");
    return {
      error: error ? whole(error) : null,
      focus: focused ? focused.getAttribute("data-action") : null,
      focusWhole: Boolean(focused) && dialog.contains(focused) && whole(focused),
      cancelWhole: cancel ? whole(cancel) : null,
      scrolls: dialog.scrollHeight > dialog.clientHeight,
    }'
}

operator_dialog_in_window() {
  step "the page shows the home view for the operator dialog" unlock_to_home "$1" || return
  wait_for 15 window_shown || { fail "the window is found for the operator dialog" "no window"; return; }
  xdotool windowsize --sync "$window_id" 800 600
  sleep 0.5
  click_on '.operator-status [data-action="open-operator-dialog"]'
  step "at 800x600 the operator dialog opens from the header" shown "#operator-title" || return
  # Nobody chosen, as after an unlock; the select's own input event tells the page.
  run_script 'const select = document.querySelector("[data-operator-select=\"true\"]");
    select.value = ""; select.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector(".modal [data-action=\"confirm-operator\"]").focus(); return true' >/dev/null
  xdotool windowfocus --sync "$window_id" key Return
  step "at 800x600 選択する with nobody chosen shows the error in the dialog" shown '.modal [data-outcome="operator-choice-error"]' || return
  sleep 0.5
  local facts
  facts="$(operator_error_facts)"
  expect_equal "at 800x600 the error, the focused 選択する and キャンセル stand whole in the dialog" \
    "$(jq -c '{error, focus, focusWhole, cancelWhole}' <<<"$facts")" \
    '{"error":true,"focus":"confirm-operator","focusWhole":true,"cancelWhole":true}'
  echo "  (the dialog scrolls at 800x600: $(jq -r '.scrolls' <<<"$facts"))"
  # The lock-state view after the clear fails: the password time stored as a BLOB.
  local db="$XDG_DATA_HOME/$data_name/$db_name"
  sqlite3 "$db" "UPDATE security_settings SET value = X'00' WHERE key = 'password_updated_at'"
  click_on '.modal [data-action="clear-operator"]'
  step "at 800x600 a failed 選択を解除 tells its failure in the dialog" \
    text_shown '.modal [data-outcome="operator-choice-error"]' "パスワード設定を確認できませんでした"
  sqlite3 "$db" "UPDATE security_settings SET value = '2026-01-05 09:00:00' WHERE key = 'password_updated_at'"
  expect_equal "after the failed clear the header shows no operator" \
    "$(run_script 'return document.querySelector(".operator-status strong").textContent.trim()')" '"未選択"'
  expect_equal "after the failed clear the back end refuses an audited change" \
    "$(invoke_in_page "'create_user', {input: {displayName: '解除後', realName: '', kana: '', note: '', status: 'active', startDate: '', endDate: ''}}" | jq -r '.rejected.code')" \
    OPERATOR_REQUIRED
  click_on '.modal [data-action="close-dialog"]'
  step "at 800x600 キャンセル closes the operator dialog" no_dialog_shown || return
  xdotool windowsize --sync "$window_id" 960 720
}

run_check_on_own_data operator-dialog "the operator dialog" operator_dialog_in_window
