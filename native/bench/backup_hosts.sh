# The scene both timings of a backup through the test host start from, sourced by
# restore_beside_tool.sh and inspect_beside_tool.sh with their arguments: BUILDS (the
# one or two build folders given), ROUNDS (the third argument, else the default
# DEFAULT_ROUNDS the script sets first), a scratch folder W removed at the end, one test
# host per build on a copy of the benchmark's 50,000-record database (a password set,
# staff member 1 the operator) at URLS[i], the helpers invoke, answer and ms_since, and
# B, a backup of that database written by the first host.
set -euo pipefail
BUILDS=("$1"); [[ $# -ge 2 && -n $2 ]] && BUILDS+=("$2")
ROUNDS=${3:-$DEFAULT_ROUNDS}
SRC=${TMPDIR:-/tmp}/torvanelis-bench/records-50000-v2/torva_nelis_quamo.sqlite3
[[ -f $SRC ]] || { echo "no $SRC: run torvanelis_bench once first" >&2; exit 1; }
W=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$W"' EXIT
declare -a URLS
invoke() { curl -s -X POST "$1/invoke/$2" --data-binary "$3"; }
answer() { curl -s -X POST "$1/dialog/answers" --data-binary "[{\"path\":\"$2\"}]" >/dev/null; }
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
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
[[ -s $B ]] || { echo "no backup written" >&2; exit 1; }
