#!/usr/bin/env bash
# Window mode against silent mode: the same script of 1,000 operations (INI
# entries and registry values written into a temporary folder), run by the
# release build, silently and then with the window on a virtual X server.
# In window mode Enter is pressed as soon as the window is up: the close is
# only recorded, and the tool ends right after the last operation, so both
# figures are the time from start to exit of a whole run. Prints the best
# of three runs of each and their ratio; the goal is a ratio of 2 at most.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

work=$(mktemp -d /tmp/upd-window-bench.XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

tool=$work/app/update
mkdir -p "$tool"
cp build/release/upd "$tool/upd"
for n in $(seq 1 1000); do
  if ((n % 2)); then
    printf '[OPER%d]\nTYP=INI\nFILE=conf%d.ini\nSECTION=Bench\nPARAM=P%d\nVALUE=%d\n' \
      "$n" $((n % 10)) "$n" "$n"
  else
    # shellcheck disable=SC2016 # $ is the script's hexadecimal prefix
    printf '[OPER%d]\nTYP=REG\nROOT=$80000001\nKEY=Software\\Bench\\K%d\nOPER=2\nFIELDNAME=V%d\nVALUE=%d\n' \
      "$n" $((n % 10)) "$n" "$n"
  fi
done >"$tool/UPDATE.INI"

export UPD_REGISTRY_DIR=$work/registry
export UPD_RESTART_COMMAND="echo restart >> '$work/restart.log'"

Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do grep -q '[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
display=:$(head -n1 "$work/display")

fresh() { rm -rf "$work/registry" "$work"/app/*.ini "$tool/log.dat"; }
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f\n", a - b }'; }

silent_run() {
  fresh
  local start
  start=$(now)
  DISPLAY='' "$tool/upd" -s -x
  since "$start"
}

window_run() {
  fresh
  local start pid id=
  start=$(now)
  DISPLAY=$display "$tool/upd" -x -y &
  pid=$!
  for _ in $(seq 1000); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name '^Aktualiaztor$' 2>/dev/null | head -n1) || true
    [ -n "$id" ] && break
    sleep 0.01
  done
  DISPLAY=$display timeout 10 xdotool windowfocus --sync "$id" key Return
  wait "$pid"
  since "$start"
  grep -c '^PROC:' "$tool/log.dat" | grep -qx 1000 || { echo "window run did not run every operation" >&2; exit 1; }
}

best() { sort -n | head -n1; }
silent=$(for _ in 1 2 3; do silent_run; done | best)
window=$(for _ in 1 2 3; do window_run; done | best)
awk -v s="$silent" -v w="$window" \
  'BEGIN { printf "silent mode: %.3f s\nwindow mode: %.3f s\nratio: %.2f\n", s, w, w / s }'
