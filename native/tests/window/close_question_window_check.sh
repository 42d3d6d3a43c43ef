# The record form walked backwards and the window's close with unsaved input, in the
# real window, driven through WebKitWebDriver and the automation test build: every field
# reached by Shift+Tab (real key presses) stands in the window with its label, at
# 960x720 and 800x600; closed as a window manager closes it (WM_DELETE_WINDOW), with
# text typed into the record form the close asks in the
# unsaved-input dialog and the window stays; "入力を続ける" keeps the window and the
# text; locked with the text held, the close asks over the lock screen, which shows
# nothing of the record, and the text is there after the unlock; "終了する" closes it. With nothing typed the window closes at once. Sourced by
# run_window_checks.sh; it uses that script's helpers, those of session.sh and
# test_host.sh, and those of first_start_window_check.sh (find_element, type_into,
# click_on, title_is, shown, step).

readonly close_password="tv-window-check-2024"

# Makes the data folder $1 through the test host: a password, the notice acknowledged,
# one staff member. Prints the staff member's id.
make_close_data() {
  start_host_with_staff close "$1" "$close_password" || return 1
  echo "$host_staff"
  stop_test_host
}

# True once no window of the application is shown.
window_gone() {
  [[ -z "$(find_window)" ]]
}

# Unlocks the page of the session with staff member $1 as the operator and shows the
# home view, the setup guide marked as seen.
unlock_to_home() {
  run_script 'localStorage.setItem("torva-nelis-quamo-setup-guide:1.0.0", "acknowledged"); return true' >/dev/null
  invoke_in_page "'unlock_app', $(jq -nc --arg p "$close_password" '{password: $p}')" >/dev/null
  invoke_in_page "'set_current_operator', {staffId: $1}" >/dev/null
  run_script 'location.reload(); return true' >/dev/null
  sleep 1
  wait_for 30 page_ready && wait_for 20 view_is "ホーム"
}

# The record form's fields reached by Shift+Tab from the save button whose top or label
# stands above the window's top edge, as JSON: {cut: [field names], walked: whether ten
# fields or more were reached}.
cut_form_fields_backwards() {
  run_script 'document.querySelector(".form-actions [data-action=\"save-record-new\"]").focus(); return true' >/dev/null
  local cut="[]" facts seen=0
  for _ in $(seq 1 40); do
    xdotool windowfocus --sync "$window_id" key shift+Tab
    sleep 0.1
    facts="$(run_script 'const c = document.activeElement;
      if (!c || !c.closest(".stacked-form") || c.closest(".form-actions")) return null;
      const field = c.closest(".field");
      const top = Math.min(c.getBoundingClientRect().top, field ? field.getBoundingClientRect().top : Infinity);
      return { name: c.getAttribute("data-record-field"), cut: top < 0 }')"
    [[ "$facts" == null ]] && break
    seen=$((seen + 1))
    if [[ "$(jq -r '.cut' <<<"$facts")" == true ]]; then cut="$(jq -c --argjson f "$facts" '. + [$f.name]' <<<"$cut")"; fi
  done
  jq -nc --argjson c "$cut" --argjson s "$seen" '{cut: $c, walked: ($s >= 10)}'
}

close_question_in_window() {
  local staff="$1"
  step "the page shows the home view for the close" unlock_to_home "$staff" || return
  click_on '.main-nav [data-nav="record-new"]'
  step "the record form opens" title_is "支援記録登録" || return
  wait_for 15 window_shown || { fail "the window is found" "no window"; return; }
  expect_equal "at 960x720 every field reached by Shift+Tab shows its top and label" "$(cut_form_fields_backwards)" '{"cut":[],"walked":true}'
  xdotool windowsize --sync "$window_id" 800 600
  sleep 0.5
  expect_equal "at 800x600 every field reached by Shift+Tab shows its top and label" "$(cut_form_fields_backwards)" '{"cut":[],"walked":true}'
  xdotool windowsize --sync "$window_id" 960 720
  type_into '[data-record-field="workContent"]' "閉じる前の入力"

  "$work/close_window" "$window_id"
  step "closing with typed text asks first" shown "#unsaved-title" || return
  expect_equal "the question names the close" \
    "$(run_script 'return document.querySelector(".modal p").textContent')" '"入力内容が保存されていません。アプリを終了しますか？"'
  sleep 1
  if window_gone; then fail "the window stays while it asks"; return; fi
  pass "the window stays while it asks"

  click_on '[data-action="close-dialog"]'
  step "入力を続ける closes the question" no_dialog_shown || return
  expect_equal "入力を続ける keeps the typed text" \
    "$(run_script 'return document.querySelector("[data-record-field=\"workContent\"]").value')" '"閉じる前の入力"'
  if window_gone; then fail "入力を続ける keeps the window"; return; fi
  pass "入力を続ける keeps the window"

  # Locked with the text held, the close asks all the same, over the lock screen alone.
  click_on '[data-action="manual-lock"]'
  step "the lock shows the unlock screen" title_is "パスワードを入力してください" || return
  "$work/close_window" "$window_id"
  step "closing while locked with typed text asks first" shown "#unsaved-title" || return
  expect_equal "over the lock screen nothing of the record shows" \
    "$(run_script 'return document.body.innerHTML.includes("閉じる前の入力")')" 'false'
  click_on '[data-action="close-dialog"]'
  step "入力を続ける closes the question over the lock screen" no_dialog_shown || return
  if window_gone; then fail "入力を続ける keeps the window while locked"; return; fi
  pass "入力を続ける keeps the window while locked"
  type_into '[data-auth-field="unlockPassword"]' "$close_password"
  click_on '[data-action="unlock-app"]'
  step "the unlock offers the operator choice" shown "#operator-title" || return
  click_on '.modal [data-action="close-dialog"]'
  step "the operator choice closes" no_dialog_shown || return
  expect_equal "the typed text is there after the unlock" \
    "$(run_script 'return document.querySelector("[data-record-field=\"workContent\"]").value')" '"閉じる前の入力"'

  "$work/close_window" "$window_id"
  step "a second close asks again" shown "#unsaved-title" || return
  click_on '[data-action="close-window-without-save"]'
  if wait_for 15 window_gone; then pass "終了する closes the window"; else fail "終了する closes the window"; fi
}

# A fresh session on the same data folder, nothing typed: the close is at once.
close_without_input_in_window() {
  open_session "a WebDriver session starts the test build for the plain close" "the page loads for the plain close" || return
  if ! wait_for 15 window_shown; then
    fail "the page loads for the plain close" "$(run_script 'return location.href')"
    return
  fi
  step "the page shows the home view for the plain close" unlock_to_home "$1" || return
  "$work/close_window" "$window_id"
  if wait_for 10 window_gone; then
    pass "closing with nothing typed closes the window at once"
  else
    fail "closing with nothing typed closes the window at once" "$(run_script 'return document.getElementById("app").innerText.slice(0, 200)')"
  fi
}

if [[ ! -x "$automation_bin" ]]; then
  fail "the close question runs in the window" "$automation_bin is missing"
else
  # As for the long list: a driver of its own, started on the data folder made here.
  fresh_home close-question
  if ! restart_driver close; then
    fail "WebKitWebDriver starts for the close question" "$(tail -n 5 "$work/webdriver-close.err" 2>/dev/null)"
  elif ! close_staff="$(make_close_data "$XDG_DATA_HOME/$data_name")"; then
    fail "the data for the close question is made" "$(tail -n 5 "$work/close-host.err")"
  else
    if open_session "a WebDriver session starts the test build for the close question" "the page loads for the close question"; then
      close_question_in_window "$close_staff"
    fi
    # The window closed under the session: the session is ended without a word.
    end_session 10
    close_without_input_in_window "$close_staff"
    end_session 10
  fi
fi
