# Backups the inspection refuses, chosen for real in the real window, driven through
# WebKitWebDriver and the automation test build, at 960x720 and 800x600: copies of the
# window's own data, one whose password row was made NULL behind a NOT NULL that SQLite
# reads as part of the column's type, one whose users table is written in lower case
# (which SQLite reads, and VACUUM would leave out of every later backup), each chosen in
# the GTK open dialog (its location typed with real keys, xdotool); the backup view then
# shows the refusal, whole in the window, asks for no confirmation, and the live file is
# byte for byte what it was. Sourced by
# run_window_checks.sh; it uses that script's helpers, those of session.sh, and those of
# first_start_window_check.sh and close_question_window_check.sh (make_close_data,
# unlock_to_home, click_on, shown, step).

# Makes $2 a copy of the database $1 with the metadata of a backup.
make_backup_copy() {
  rm -f "$2"
  sqlite3 "$1" "VACUUM INTO '$2'" &&
    sqlite3 "$2" "CREATE TABLE backup_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);
      INSERT INTO backup_metadata VALUES ('app_identifier', 'com.torvanelis.quamo'),
        ('backup_format_version', '1'), ('app_version', '1.0.0'),
        ('created_at', '2026-12-17 10:00:00'), ('schema_version', '5')"
}

# Makes $2 a backup of the database $1 whose users table is written "create table ...":
# SQLite reads it as the capitals, its VACUUM leaves it out.
make_lower_case_backup() {
  make_backup_copy "$1" "$2" &&
    sqlite3 -cmd ".dbconfig defensive off" "$2" >/dev/null "PRAGMA writable_schema = ON;
      UPDATE sqlite_master SET sql = 'create table ' || substr(sql, 14) WHERE name = 'users'" &&
    [[ "$(sqlite3 "$2" "SELECT substr(sql, 1, 13) FROM sqlite_master WHERE name = 'users'")" == "create table " ]]
}

# Makes $2 a backup of the database $1 that SQLite reads well and the application could
# never unlock after restoring: the password hash NULL behind a quoted "NOT" "NULL".
make_refused_backup() {
  make_backup_copy "$1" "$2" &&
    sqlite3 -cmd ".dbconfig defensive off" "$2" >/dev/null "PRAGMA writable_schema = ON;
      UPDATE sqlite_master SET sql = replace(sql, 'value TEXT NOT NULL', 'value TEXT \"NOT\" \"NULL\"')
      WHERE name = 'security_settings'" &&
    sqlite3 "$2" "UPDATE security_settings SET value = NULL WHERE key = 'password_hash'" &&
    [[ "$(sqlite3 "$2" "SELECT COUNT(*) FROM security_settings WHERE value IS NULL")" == 1 ]]
}

# The id of the open dialog's window, once it is mapped.
open_dialog_shown() {
  open_dialog_id="$(xdotool search --onlyvisible --name '^開く$' 2>/dev/null | head -n 1)"
  [[ -n "$open_dialog_id" ]]
}

# Where the backup view's refusal stands, as JSON: whether its box tells the refusal,
# whether it stands whole in the window, and whether a dialog of the page is open.
refusal_facts() {
  run_script 'const error = document.querySelector("[data-outcome=\"backup-error\"]");
    const rect = error ? error.getBoundingClientRect() : null;
    return {
      refused: Boolean(error) && error.textContent.includes("このファイルはトルバネルの有効なバックアップではありません。"),
      whole: Boolean(rect) && rect.top >= 0 && rect.bottom <= window.innerHeight && rect.height > 0,
      dialog: document.querySelector(".modal-backdrop") !== null,
    }'
}

# At the window's size $1x$2: the backup view scrolled to its top, 選択 pressed, the file
# $3 chosen in the open dialog by its typed location; the refusal in view, no dialog.
refused_backup_at() {
  xdotool windowsize --sync "$window_id" "$1" "$2"
  sleep 0.5
  run_script 'window.scrollTo(0, 0); return true' >/dev/null
  click_on '[data-action="inspect-backup"]'
  if ! wait_for 15 open_dialog_shown; then
    fail "at $1x$2 the open dialog appears for the backup" "no window named 開く"
    return
  fi
  # The location entry, emptied, then the path typed into it.
  sleep 1
  xdotool windowfocus --sync "$open_dialog_id" key ctrl+l
  sleep 0.5
  xdotool windowfocus --sync "$open_dialog_id" key ctrl+a BackSpace
  xdotool windowfocus --sync "$open_dialog_id" type --delay 20 "$3"
  sleep 0.5
  xdotool windowfocus --sync "$open_dialog_id" key Return
  step "at $1x$2 the refusal of $(basename "$3") is shown" shown '[data-outcome="backup-error"]' || return
  sleep 0.5
  expect_equal "at $1x$2 the refusal of $(basename "$3") stands whole in the window and no confirmation opens" \
    "$(refusal_facts | jq -cS .)" \
    '{"dialog":false,"refused":true,"whole":true}'
}

backup_refusal_in_window() {
  step "the page shows the home view for the refused backup" unlock_to_home "$1" || return
  wait_for 15 window_shown || { fail "the window is found for the refused backup" "no window"; return; }
  local db="$XDG_DATA_HOME/$data_name/$db_name" chosen="$work/backup-refusal/refused.tvb"
  local lower="$work/backup-refusal/lower-case.tvb"
  if ! make_refused_backup "$db" "$chosen" || ! make_lower_case_backup "$db" "$lower"; then
    fail "the refused backups are made" "$(ls -la "$(dirname "$chosen")" 2>&1)"
    return
  fi
  click_on '.main-nav [data-nav="settings"]'
  step "the settings hub opens for the refused backup" view_is "管理・設定" || return
  click_on '[data-nav="backup"]'
  step "the backup view opens" view_is "バックアップと復元" || return
  local before
  before="$(sha256sum <"$db")"
  refused_backup_at 960 720 "$chosen"
  refused_backup_at 800 600 "$chosen"
  refused_backup_at 960 720 "$lower"
  refused_backup_at 800 600 "$lower"
  expect_equal "after the refusals the live file is as it was" "$(sha256sum <"$db")" "$before"
  xdotool windowsize --sync "$window_id" 960 720
}

run_check_on_own_data backup-refusal "the refused backup" backup_refusal_in_window
