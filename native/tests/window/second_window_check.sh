# A second window on a data folder in use: while the first window runs, a second start
# shows the native message box "トルバネルはすでに起動しています。" (titled トルバネル),
# ends with status 0 once it is closed, and leaves every file of the data folder as it
# was; the first window stays open. Sourced by run_window_checks.sh; it uses that
# script's helpers (fresh_home, start_app, window_shown, close_and_wait, wait_for, pass,
# fail, expect_equal) and its variables (app_bin, work, data_name, app_pid, window_id).

readonly already_running_title="トルバネル"

# Every file of folder $1 with its size, modification time and content hash.
folder_snapshot() {
  (cd "$1" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# The snapshot of folder $1 once it has stopped changing: the same twice, a second apart
# (the first window goes on writing its new database for a moment after the file
# appears). Waits at most 15 seconds, then gives the last one.
settled_snapshot() {
  local last now tries=15
  last="$(folder_snapshot "$1")"
  while ((tries-- > 0)); do
    sleep 1
    now="$(folder_snapshot "$1")"
    [[ "$now" == "$last" ]] && break
    last="$now"
  done
  echo "$last"
}

second_pid=""
message_id=""
message_shown() {
  message_id="$(xdotool search --onlyvisible --name "^${already_running_title}\$" 2>/dev/null | head -n 1)"
  [[ -n "$message_id" ]]
}

second_window_in_use() {
  fresh_home second-window
  local data_dir="$XDG_DATA_HOME/$data_name"
  start_app second-window-first
  if ! wait_for 30 window_shown || ! wait_for 15 test -f "$data_dir/$db_name"; then
    fail "the first window opens" "$(tail -n 5 "$work/second-window-first.err")"
    return
  fi
  local before
  before="$(settled_snapshot "$data_dir")"

  "$app_bin" >"$work/second-window.out" 2>"$work/second-window.err" &
  second_pid=$!
  if ! wait_for 30 message_shown; then
    fail "a second window shows the already-running message box" "$(tail -n 5 "$work/second-window.err")"
  else
    pass "a second window shows the already-running message box"
    xdotool windowfocus --sync "$message_id" key Return
  fi
  local tries=100
  while ((tries-- > 0)) && kill -0 "$second_pid" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$second_pid" 2>/dev/null; then
    kill "$second_pid"
    wait "$second_pid" 2>/dev/null
    fail "the second start ends once its message box is closed" "still running"
  else
    wait "$second_pid"
    expect_equal "the second start ends with status 0" "$?" 0
  fi
  second_pid=""
  expect_equal "the second start leaves the data folder as it was" "$(folder_snapshot "$data_dir")" "$before"
  if kill -0 "$app_pid" 2>/dev/null && [[ -n "$(find_window)" ]]; then
    pass "the first window stays open"
  else
    fail "the first window stays open"
  fi
  close_and_wait
}

if [[ -x "$app_bin" ]]; then
  second_window_in_use
  if [[ -n "$second_pid" ]] && kill -0 "$second_pid" 2>/dev/null; then kill "$second_pid"; fi
fi
