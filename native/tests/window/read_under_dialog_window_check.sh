# A read that fails under a dialog, in the real window, driven through WebKitWebDriver and
# the automation test build, at 960x720 and 800x600: the record list's search waits on a
# database that another program holds locked, the operator dialog is opened from the
# header meanwhile, and the search fails once the wait is over. Its failure is drawn in
# its own box behind the dialog while the page behind stays where it was; a real Escape
# (xdotool) closes nothing and moves nothing; キャンセル closes the dialog, and the focus
# is back on the header's button, whole in the window, the page still where it was.
# Sourced by run_window_checks.sh; it uses that script's helpers, those of session.sh,
# and those of first_start_window_check.sh, close_question_window_check.sh and
# dialog_keys_window_check.sh (unlock_to_home, click_on, title_is, shown, step,
# page_scroll).

# The background program holding the database locked, while it runs.
lock_holder_pid=""

# True when a reader of the database $1 is refused at once: another program holds it.
database_locked() {
  ! sqlite3 -cmd ".timeout 0" "$1" "SELECT COUNT(*) FROM users" >/dev/null 2>&1
}

# Holds an exclusive lock on the database $1 for $2 seconds in the background, as another
# program writing to it does; true once the lock is held.
hold_database_locked() {
  ( { echo "BEGIN EXCLUSIVE;"; sleep "$2"; echo "COMMIT;"; } | sqlite3 "$1" >/dev/null 2>&1 ) &
  lock_holder_pid=$!
  wait_for 10 database_locked "$1"
}

# Waits until the program holding the database locked has let it go.
release_database() {
  if [[ -n "$lock_holder_pid" ]]; then
    wait "$lock_holder_pid" 2>/dev/null
    lock_holder_pid=""
  fi
}

# What holds the focus and whether it stands whole in the window, as JSON.
focus_facts() {
  run_script 'const active = document.activeElement;
    const rect = active.getBoundingClientRect();
    return { on: active.getAttribute("data-action"), whole: rect.top >= 0 && rect.bottom <= window.innerHeight }'
}

# At the window's size $1x$2, on the record list: the search held by the lock fails
# under the operator dialog.
read_fails_under_dialog_at() {
  local db="$XDG_DATA_HOME/$data_name/$db_name" before
  xdotool windowsize --sync "$window_id" "$1" "$2"
  sleep 0.5
  run_script 'window.scrollTo(0, 0); return true' >/dev/null
  step "at $1x$2 the database is held locked by another program" hold_database_locked "$db" 12 || return
  click_on 'main [data-action="search-records"]'
  click_on '.operator-status [data-action="open-operator-dialog"]'
  step "at $1x$2 the operator dialog opens while the search waits" shown "#operator-title" || { release_database; return; }
  sleep 0.5
  before="$(page_scroll)"
  step "at $1x$2 the search's failure is drawn in its own box behind the dialog" \
    text_shown '[data-outcome="records-error"]' "支援記録一覧を表示できませんでした" || { release_database; return; }
  sleep 0.5
  expect_equal "at $1x$2 the failure leaves the page behind the dialog where it was" "$(page_scroll)" "$before"
  expect_equal "at $1x$2 the focus stays in the dialog" \
    "$(run_script 'return Boolean(document.activeElement && document.activeElement.closest(".modal"))')" true
  xdotool windowfocus --sync "$window_id" key Escape
  sleep 0.5
  expect_equal "at $1x$2 Escape leaves the dialog open" "$(run_script 'return Boolean(document.getElementById("operator-title"))')" true
  expect_equal "at $1x$2 Escape leaves the page behind where it was" "$(page_scroll)" "$before"
  click_on '.modal [data-action="close-dialog"]'
  step "at $1x$2 キャンセル closes the dialog" no_dialog_shown || { release_database; return; }
  sleep 0.5
  expect_equal "at $1x$2 the page stays where it was when the dialog closes" "$(page_scroll)" "$before"
  expect_equal "at $1x$2 the focus is back on the header's button, whole in the window" \
    "$(focus_facts | jq -cS .)" '{"on":"open-operator-dialog","whole":true}'
  release_database
}

read_under_dialog_in_window() {
  step "the page shows the home view for the read under the dialog" unlock_to_home "$1" || return
  click_on '.main-nav [data-nav="records"]'
  step "the record list opens for the read under the dialog" title_is "支援記録一覧" || return
  wait_for 15 window_shown || { fail "the window is found for the read under the dialog" "no window"; return; }
  read_fails_under_dialog_at 960 720
  read_fails_under_dialog_at 800 600
  xdotool windowsize --sync "$window_id" 960 720
}

run_check_on_own_data read-under-dialog "the read under the dialog" read_under_dialog_in_window
