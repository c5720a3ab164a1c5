#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds (default 300),
# as many at once as there are processors. New inputs collect in
# build/fuzz/fuzz/work/<target>; a finding is left as
# build/fuzz/fuzz/<target>-crash-* and makes the script fail.
# Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(ini_read ini_write number command_line reg_parse)

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build/fuzz/fuzz
jobs=$(nproc)
status=0
run() {
  local t=$1
  mkdir -p "$out/work/$t"
  "$out/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="fuzz/dict/$t.dict" -artifact_prefix="$out/$t-" -print_final_stats=1 \
    "$out/work/$t" "fuzz/corpus/$t" >"$out/$t.log" 2>&1
}
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run "$t" &
done
wait || true
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/$t.log" | awk '{print $2}')
  echo "$t: ${runs:-?} executions in ${seconds}s"
  if ! grep -q '^Done [0-9]* runs' "$out/$t.log"; then
    echo "$t: FINDING, see $out/$t.log"
    status=1
  fi
done
exit "$status"
