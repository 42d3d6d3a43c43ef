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
set -euo pipefail
BUILDS=("$1"); [[ $# -ge 2 && -n $2 ]] && BUILDS+=("$2")
ROUNDS=${3:-5}
SRC=${TMPDIR:-/tmp}/torvanelis-bench/records-50000-v2/torva_nelis_quamo.sqlite3
[[ -f $SRC ]] || { echo "no $SRC: run torvanelis_bench once first" >&2; exit 1; }
W=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$W"' EXIT
declare -a URLS
invoke() { curl -s -X POST "$1/invoke/$2" --data-binary "$3"; }
answer() { curl -s -X POST "$1/dialog/answers" --data-binary "[{\"path\":\"$2\"}]" >/dev/null; }
for i in "${!BUILDS[@]}"; do
  mkdir -p "$W/data$i"; cp "$SRC" "$W/data$i/torva_nelis_quamo.sqlite3"
  "${BUILDS[$i]}/bin/torvanelis-test-host" --data-dir "$W/data$i" > "$W/host$i.out" 2>&1 &
  for _ in $(seq 100); do grep -q listening "$W/host$i.out" 2>/dev/null && break; sleep 0.1; done
  URLS[$i]=$(head -1 "$W/host$i.out" | awk '{print $2}')
  invoke "${URLS[$i]}" setup_password '{"input":{"password":"correct horse 1","passwordConfirmation":"correct horse 1"}}' >/dev/null
  invoke "${URLS[$i]}" set_current_operator '{"staffId":1}' >/dev/null
done
B=$W/backup.tvb
answer "${URLS[0]}" "$B"; invoke "${URLS[0]}" create_backup '{}' >/dev/null
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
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
