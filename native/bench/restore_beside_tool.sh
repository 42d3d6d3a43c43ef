#!/usr/bin/env bash
# Times restore_backup of a large backup through the test host, beside the same file work
# done by the sqlite3 tool, the sides in a random order in each round.
#
#   native/bench/restore_beside_tool.sh BUILD [OTHER_BUILD] [ROUNDS]
#
# BUILD (and OTHER_BUILD, say a build of an earlier commit, to compare two versions) is a
# build folder with bin/torvanelis-test-host. The database is the benchmark's 50,000-record
# one ($TMPDIR/torvanelis-bench/records-50000-v2/, made by the first torvanelis_bench run).
# The floor: the sqlite3 tool runs the integrity checks the restore runs (a read-only and
# a read-write one of the copy; the chosen file itself is judged at the inspection), the
# copy with cp, the safety copy with VACUUM INTO and the swap with mv. Times are wall
# clock, in ms.
DEFAULT_ROUNDS=5
source "$(dirname "$0")/backup_hosts.sh"
restore() {
  local url=${URLS[$1]} token started reply
  answer "$url" "$B"
  token=$(invoke "$url" inspect_backup '{}' | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
  started=$(date +%s%N); reply=$(invoke "$url" restore_backup "{\"token\":\"$token\"}")
  [[ $reply == *restoredAt* ]] || { echo "restore failed: $reply" >&2; exit 1; }
  echo "${BUILDS[$1]} $(ms_since "$started")"; rm -rf "$W/data$1/restore-backups"
}
floor() {
  local started live=$W/floor.sqlite3
  [[ -f $live ]] || cp "$SRC" "$live"
  started=$(date +%s%N)
  cp "$B" "$W/candidate"; sqlite3 -readonly "$W/candidate" "PRAGMA integrity_check" >/dev/null
  sqlite3 "$W/candidate" "PRAGMA integrity_check" >/dev/null
  rm -f "$W/safety.tvb"; sqlite3 "$live" "VACUUM INTO '$W/safety.tvb'"; mv "$W/candidate" "$live"; sync -f "$live"
  echo "sqlite3-tool $(ms_since "$started")"
}
for _ in $(seq "$ROUNDS"); do
  for side in $(shuf -e floor "${!BUILDS[@]}"); do
    if [[ $side == floor ]]; then floor; else restore "$side"; fi
  done
done
