# A backup waiting for a lease that is never let go does not keep the window's program
# alive: the backup, written in place over a file of two names whose holder keeps its
# lease, is chosen in the real save dialog (its location typed with real keys, xdotool);
# once the write waits, SIGTERM, or the window's close, ends the program with status 0
# within 10 s (the uncut wait is the lease-break time, 45 s unless set; not a speed
# goal), the file and its other name hold their earlier bytes, and nothing of the write
# is left beside it. Sourced by run_window_checks.sh; it uses that script's helpers,
# those of session.sh and close_question_window_check.sh (unlock_to_home, step).

lease_holder_bin="$build_dir/tools/torvanelis-lease-holder"

# The id of the save dialog's window, once it is mapped.
save_dialog_shown() {
  save_dialog_id="$(xdotool search --onlyvisible --name '^名前を付けて保存$' 2>/dev/null | head -n 1)"
  [[ -n "$save_dialog_id" ]]
}

# The program under the driver, the automation build it started.
automation_pid() {
  app_pid="$(pgrep -P "$driver_pid" -x "$(basename "$automation_bin" | cut -c1-15)" | head -n 1)"
  [[ -n "$app_pid" ]]
}

# Ends the window's program by $1 (term: SIGTERM; close: the window's close) while its
# backup waits for the lease on $2's file, as described above.
lease_stop_in_window() {
  local how="$1" staff="$2" out="$work/lease-stop-$1/out"
  step "the page shows the home view for the leased backup ($how)" unlock_to_home "$staff" || return
  wait_for 15 window_shown || { fail "the window is found for the leased backup ($how)" "no window"; return; }
  automation_pid || { fail "the program is found for the leased backup ($how)" "no child of the driver"; return; }
  mkdir -p "$out"
  local target="$out/office.tvb" before
  printf 'an earlier backup\n' >"$target"
  ln "$target" "$out/office-link.tvb"
  before="$(sha256sum <"$target")"
  "$lease_holder_bin" "$target" >"$out/holder.out" 2>&1 &
  local holder_pid=$!
  wait_for 10 grep -q '^\(held\|unavailable\)$' "$out/holder.out"
  if ! grep -q '^held$' "$out/holder.out"; then
    echo "SKIP: no lease can be taken here ($(cat "$out/holder.out"))"
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
    return
  fi
  run_script 'window.torvanelis.invoke("create_backup"); return true' >/dev/null
  if wait_for 15 save_dialog_shown; then
    sleep 1
    xdotool windowfocus --sync "$save_dialog_id" key ctrl+a BackSpace
    xdotool windowfocus --sync "$save_dialog_id" type --delay 20 "$target"
    sleep 0.5
    xdotool windowfocus --sync "$save_dialog_id" key Return
    # The question whether to replace the file: its default answer replaces it.
    sleep 1
    xdotool key Return
  fi
  if wait_for 15 grep -q '^told$' "$out/holder.out"; then
    pass "the backup waits for the lease ($how)"
    local started ended
    started=$(date +%s%N)
    if [[ "$how" == term ]]; then kill -TERM "$app_pid"; else "$work/close_window" "$window_id"; fi
    wait_for 10 eval '! kill -0 "$app_pid" 2>/dev/null'
    ended=$(date +%s%N)
    if kill -0 "$app_pid" 2>/dev/null; then
      fail "the program ends within 10 s of the $how" "still running"
      kill -KILL "$app_pid"
    else
      pass "the program ends within 10 s of the $how ($(((ended - started) / 1000000)) ms)"
    fi
  else
    fail "the backup waits for the lease ($how)" "$(cat "$out/holder.out")"
  fi
  app_pid=""
  kill "$holder_pid" 2>/dev/null
  wait "$holder_pid" 2>/dev/null
  expect_equal "the leased file holds its earlier bytes ($how)" "$(sha256sum <"$target")" "$before"
  expect_equal "its other name holds them too ($how)" "$(sha256sum <"$out/office-link.tvb")" "$before"
  expect_equal "nothing is left beside it ($how)" "$(cd "$out" && ls -A | tr '\n' ' ')" \
    "holder.out office-link.tvb office.tvb "
}

lease_stop_by_term() { lease_stop_in_window term "$1"; }
lease_stop_by_close() { lease_stop_in_window close "$1"; }
run_check_on_own_data lease-stop-term "the backup ended by SIGTERM" lease_stop_by_term
run_check_on_own_data lease-stop-close "the backup ended by the close" lease_stop_by_close
