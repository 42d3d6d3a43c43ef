# The keys that scroll a page, pressed for real (xdotool) in the real window, driven
# through WebKitWebDriver and the automation test build: with the unsaved-input dialog
# open over a record form scrolled down (where PageDown without the dialog moves it),
# PageDown, PageUp, End, Home, the space and the arrows leave the page where it is, at 960x720 and 800x600, with the focus on the
# dialog's button and on the page's background. Sourced by run_window_checks.sh; it
# uses that script's helpers, those of session.sh, and those of first_start_window_check.sh
# and close_question_window_check.sh (make_close_data, unlock_to_home, click_on, type_into,
# title_is, shown, step).

# Presses the keys $@ in the window, one after another.
press_in_window() {
  xdotool windowfocus --sync "$window_id" key --delay 40 "$@"
  sleep 0.5
}

# The page's scroll position.
page_scroll() {
  run_script 'return Math.round(window.scrollY)'
}

# At the window's size $1x$2: the record form scrolled to 600, the unsaved-input dialog
# opened over it, the keys pressed with the focus on the dialog's button (all but the
# space, which presses it) and then on the page's background; the page stays at 600.
keys_behind_dialog_at() {
  xdotool windowsize --sync "$window_id" "$1" "$2"
  sleep 0.5
  # The keys reach the page: without a dialog, PageDown moves it.
  run_script 'document.activeElement.blur(); window.scrollTo(0, 600); return true' >/dev/null
  press_in_window Next
  local moved
  moved="$(page_scroll)"
  if ((moved > 600)); then pass "at $1x$2 PageDown without a dialog scrolls the page"; else fail "at $1x$2 PageDown without a dialog scrolls the page" "at $moved"; fi
  run_script 'window.scrollTo(0, 600); document.querySelector(".main-nav [data-nav=\"home\"]").click(); return true' >/dev/null
  step "at $1x$2 the unsaved-input dialog opens over the scrolled form" shown "#unsaved-title" || return
  expect_equal "at $1x$2 the form stands scrolled behind the dialog" "$(page_scroll)" 600
  press_in_window Next Next End Down Right Prior Up Left Home Next
  expect_equal "at $1x$2 the keys with the focus in the dialog leave the page where it is" "$(page_scroll)" 600
  run_script 'document.activeElement.blur(); return true' >/dev/null
  press_in_window Next End space Down Prior shift+space Up Home Next
  expect_equal "at $1x$2 the keys with the focus on the background leave the page where it is" "$(page_scroll)" 600
  expect_equal "at $1x$2 the dialog is still open" "$(run_script 'return Boolean(document.getElementById("unsaved-title"))')" true
  click_on '[data-action="close-dialog"]'
  step "at $1x$2 入力を続ける closes the dialog" no_dialog_shown || return
}

dialog_keys_in_window() {
  step "the page shows the home view for the keys" unlock_to_home "$1" || return
  click_on '.main-nav [data-nav="record-new"]'
  step "the record form opens for the keys" title_is "支援記録登録" || return
  wait_for 15 window_shown || { fail "the window is found for the keys" "no window"; return; }
  type_into '[data-record-field="workContent"]' "ダイアログの後ろ"
  keys_behind_dialog_at 960 720
  keys_behind_dialog_at 800 600
  xdotool windowsize --sync "$window_id" 960 720
}

run_check_on_own_data dialog-keys "the keys behind a dialog" dialog_keys_in_window
