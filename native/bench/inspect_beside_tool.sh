#!/usr/bin/env bash
# Times inspect_backup of a large backup through the test host, beside the same checks
# made by the sqlite3 tool, the sides in a random order in each round.
#
#   native/bench/inspect_beside_tool.sh BUILD [OTHER_BUILD] [ROUNDS]
#
# BUILD (and OTHER_BUILD, say a build of an earlier commit, to compare two versions) is a
# build folder with bin/torvanelis-test-host. The database is the benchmark's 50,000-record
# one ($TMPDIR/torvanelis-bench/records-50000-v2/, made by the first torvanelis_bench run);
# a password is set on it, so the backup holds a hash the inspection verifies.
# The floor: the chosen file copied with cp; the sqlite3 tool then reads the copy
# read-only (integrity check, the required tables, the metadata, the counts) and in a
# read-write transaction that it rolls back (the metadata table dropped, the full integrity
# check, the foreign-key check, the storage class of every column of every table, the user
# codes, the ids below 1). What the tool does not do: the hash's one verification, the
# schema's own checks. Times are wall clock, in ms; the medians and their ratios last.
DEFAULT_ROUNDS=7
source "$(dirname "$0")/backup_hosts.sh"

# The storage-class checks, one statement a table, built from the file's own columns.
VALUES_SQL=$(sqlite3 -readonly "$B" "
  SELECT 'SELECT EXISTS (SELECT 1 FROM \"' || m.name || '\" WHERE ' ||
         group_concat('typeof(\"' || p.name || '\") NOT IN (''' ||
                      CASE WHEN lower(p.type) = 'integer' THEN 'integer' ELSE 'text' END || ''', ''null'')', ' OR ') ||
         ');' ||
         CASE WHEN m.sql LIKE '%AUTOINCREMENT%' THEN ' SELECT EXISTS (SELECT 1 FROM \"' || m.name || '\" WHERE rowid < 1);' ELSE '' END
  FROM sqlite_master m, pragma_table_info(m.name) p
  WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND m.name <> 'backup_metadata'
  GROUP BY m.name")
READ_SQL="PRAGMA integrity_check;
  SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('users', 'support_records', 'staff_members',
    'choice_options', 'app_settings', 'sample_data_runs', 'schema_migrations', 'backup_metadata');
  SELECT value FROM backup_metadata; SELECT COALESCE(MAX(version), 0) FROM schema_migrations;
  SELECT COUNT(*) FROM users; SELECT COUNT(*) FROM support_records; SELECT COUNT(*) FROM staff_members;
  SELECT COUNT(*) FROM sample_data_runs WHERE sample_set_code = 'initial_v1';"
CHECK_SQL="PRAGMA foreign_keys = ON; BEGIN IMMEDIATE; DROP TABLE IF EXISTS backup_metadata;
  PRAGMA integrity_check; PRAGMA foreign_key_check; $VALUES_SQL
  SELECT user_code FROM users WHERE substr(user_code, 1, 2) = 'U-'; ROLLBACK;"

declare -A TIMES
inspect() {
  local url=${URLS[$1]} started reply
  answer "$url" "$B"
  started=$(date +%s%N); reply=$(invoke "$url" inspect_backup '{}')
  [[ $reply == *'"selected"'* ]] || { echo "inspection failed: $reply" >&2; exit 1; }
  TIMES[$1]+="$(ms_since "$started") "
}
floor() {
  local started
  started=$(date +%s%N)
  cp "$B" "$W/copy"
  sqlite3 -readonly "file:$W/copy?immutable=1" "$READ_SQL" >/dev/null
  sqlite3 "$W/copy" "$CHECK_SQL" >/dev/null
  rm -f "$W/copy"
  TIMES[floor]+="$(ms_since "$started") "
}
for _ in $(seq "$ROUNDS"); do
  for side in $(shuf -e floor "${!BUILDS[@]}"); do
    if [[ $side == floor ]]; then floor; else inspect "$side"; fi
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
F=$(median "${TIMES[floor]}")
echo "sqlite3-tool: ${TIMES[floor]}(median $F ms)"
for i in "${!BUILDS[@]}"; do
  M=$(median "${TIMES[$i]}")
  echo "${BUILDS[$i]}: ${TIMES[$i]}(median $M ms, $(awk -v m="$M" -v f="$F" 'BEGIN {printf "%.2f", m / f}')x the tool)"
done
