#!/usr/bin/env bash
# Every figure of the performance goals, each as a ratio of two timings made
# in this same run, printed as a Markdown table. Builds the release preset.
#
#   bench/run.sh              # all figures (about a quarter of an hour)
#   bench/run.sh copy ini empty       # only these groups of figures
#   BENCH_DIR=/dev/shm bench/run.sh   # run the file figures on another file system
#
# The groups: copy, hash, trusted (a trusted run's checked copies), ini
# (writes and readings), reg, empty, inirun, check, make (the update folder
# made from two releases), wineread (long scripts read by the Windows
# programs under Wine).
#
# BENCH_ROUNDS (default 5) sets how many rounds the INI write and empty-run
# figures take, INI_WRITES (default 10000) the writes of each INI round.
# REG_WRITES sets how many REG writes each store size gets (default: 1000,
# 1000 and 100 for 1,000, 10,000 and 100,000 values; the figure is per write).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

B=build/release/bench
UPD=build/release/upd
work=$(mktemp -d "${BENCH_DIR:-/tmp}/upd-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
ROUNDS=${BENCH_ROUNDS:-5}
INI_WRITES=${INI_WRITES:-10000}

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
us() { awk -v s="$1" 'BEGIN { printf "%.1f µs", s * 1e6 }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.2f ms", s * 1e3 }'; }
verdict() { awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN {
  ok = (op == "<=") ? v <= g : v >= g; print ok ? "met" : "missed" }'; }
rows=()
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
two() { xargs printf "%.2f"; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f to %.2f", lo, hi }'; }
row() { rows+=("| $1 | $2 | $3 | $4 |"); echo "$1: $2 (goal $3) $4" >&2; }
groups=" $* "
want() { [ "$groups" = "  " ] || [[ $groups == *" $1 "* ]]; }

# --- COPY: upd against the floor program, and its growth ---------------------
# copy_bench syncs the laid out tree before each run, as the files of a real
# update were written long before it starts.
if want copy; then
copy() { "$B/copy_bench" "$UPD" "$B/copy_floor" "$1" "$2"; }
read -r _ _ u1k f1k _ _ < <(copy 1000 3)
read -r _ _ u10k f10k _ _ < <(copy 10000 3)
read -r _ _ u100k f100k rss100k log100k < <(copy 100000 1)
r=$(div "$u10k" "$f10k")
row "COPY N=10,000, silent run against the plain moves, on files synced before the run" \
  "$r (upd $(ms "$u10k"), plain $(ms "$f10k"))" "≤ 1.5" "$(verdict "$r" "<=" 1.5)"
# The same run as one unit: its pre-flight, journal and commit on top.
read -r _ _ unit10k plain10k _ _ < <("$B/copy_bench" "$UPD" "$B/copy_floor" 10000 3 unit)
r=$(div "$unit10k" "$plain10k")
row "COPY N=10,000 as one unit ([UPDATE] ATOMIC=1) against the same run without it, on synced files" \
  "$r (one unit $(ms "$unit10k"), without $(ms "$plain10k"))" "≤ 1.3" "$(verdict "$r" "<=" 1.3)"
# New files laid out a moment before the run, not synced: each is made
# durable before its moves, as is the floor's.
read -r _ _ us10k fs10k _ _ < <("$B/copy_bench" "$UPD" "$B/copy_floor" 10000 3 unsynced)
r=$(div "$us10k" "$fs10k")
row "COPY N=10,000, new files laid out unsynced just before, against the plain moves that sync each new file first" \
  "$r (upd $(ms "$us10k"), plain $(ms "$fs10k"))" "≤ 1.5" "$(verdict "$r" "<=" 1.5)"
r1=$(div "$u10k" "$u1k"); r2=$(div "$u100k" "$u10k")
row "COPY growth: time(10,000) / time(1,000), time(100,000) / time(10,000)" \
  "$r1, $r2 (plain: $(div "$f10k" "$f1k"), $(div "$f100k" "$f10k"))" "≤ 11 each" \
  "$(awk -v a="$r1" -v b="$r2" 'BEGIN { print (a <= 11 && b <= 11) ? "met" : "missed" }')"
budget=$(( log100k / 1024 + 8192 ))
r=$(div "$rss100k" "$budget")
row "peak memory of the 100,000-operation run, against its log + 8 MiB" \
  "$r ($(( rss100k / 1024 )) MiB against $(( log100k / 1048576 )) + 8 MiB)" "≤ 1" \
  "$(verdict "$r" "<=" 1)"
fi

# --- SHA256: upd checking a new file against sha256sum reading it ------------
if want hash; then
SHA256SUM=$(command -v sha256sum)
read -r _ _ sum1g upd1g rss1g < <("$B/hash_bench" "$UPD" "$SHA256SUM" 1024 5)
read -r _ _ _ _ rss64m < <("$B/hash_bench" "$UPD" "$SHA256SUM" 64 5)
r=$(div "$sum1g" "$upd1g")
row "COPY of a 1 GiB new file with SHA256, upd's throughput against sha256sum's on the same file" \
  "$r (upd $(ms "$upd1g") to check and move it, sha256sum $(ms "$sum1g"))" "≥ 0.9" \
  "$(verdict "$r" ">=" 0.9)"
r=$(div "$rss1g" "$rss64m")
row "peak memory of that run against the same with a 64 MiB file" \
  "$r ($rss1g KiB against $rss64m KiB)" "≤ 1.1" "$(verdict "$r" "<=" 1.1)"
fi

# --- a trusted run's COPY: checked copies against copying, syncing, renaming ----
if want trusted; then
read -r _ _ _ tu tf < <("$B/trusted_copy_bench" "$UPD" build/release/upd-check \
  "$B/copy_sync_floor" 8 64 3)
r=$(div "$tu" "$tf")
row "trusted COPY of 8 new files of 64 MiB (copied, hashed, synced, put in place) against the same bytes copied, synced and renamed" \
  "$r (upd $(ms "$tu"), floor $(ms "$tf"))" "≤ 1.2" "$(verdict "$r" "<=" 1.2)"
fi

# --- the Windows profile functions under Wine --------------------------------
if want ini; then
WINE=/usr/lib/wine/wine64
# wine_ini write|read ENTRIES COUNT: seconds per call of the profile functions
if [ -x "$WINE" ] && command -v x86_64-w64-mingw32-g++ >/dev/null; then
  x86_64-w64-mingw32-g++ -O2 -std=c++20 -static -o "$work/ini_win.exe" bench/win/ini_win.cpp
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
  mkdir -p "$work/win"
  windir=$work/win
  windir="Z:${windir//\//\\}"
  timeout 300 "$WINE" wineboot --init >/dev/null 2>&1 || true
  wine_ini() { timeout 600 "$WINE" "$work/ini_win.exe" "$1" "$windir" "$2" "$3" | tr -d '\r'; }
  wine_note="measured under Wine"
else
  echo "Wine (wine64) or the MinGW compiler is missing: using the issue's figures," \
    "1 ms a write and 0.3 ms a reading" >&2
  wine_ini() { [ "$1" = write ] && echo 0.001 || echo 0.0003; }
  wine_note="Wine missing: the issue's figure"
fi

# --- INI writes ----------------------------------------------------------------
# Rounds, each making every kind of write in turn, so that a slow spell of the
# disk falls on both sides of a round's ratio; the figure is the median round.
: >"$work/ini-rounds"
for round in $(seq "$ROUNDS"); do
  d=$work/ini$round
  mkdir -p "$d/ours" "$d/nosync" "$d/floor"
  read -r synced syncing < <("$B/ini_bench" write "$d/ours" 1000 "$INI_WRITES")
  read -r noop _ < <("$B/ini_bench_nosync" write "$d/nosync" 1000 "$INI_WRITES")
  floor=$("$B/ini_floor" "$d/floor" 1000 "$INI_WRITES")
  wine=$(wine_ini write 1000 "$INI_WRITES")
  rm -rf "$d"
  echo "$synced $syncing $noop $floor $wine" >>"$work/ini-rounds"
done
col() { awk -v c="$1" '{ print $c }' "$work/ini-rounds" | median; }
ratios=$(awk '{ print $1 / $5 }' "$work/ini-rounds")
r=$(median <<<"$ratios" | two)
row "INI write into a 1,000-entry file, both syncs included, against the profile function's write under Wine" \
  "$r, rounds $(spread <<<"$ratios") (ours $(us "$(col 1)"), $(awk '{ print $2 / $1 * 100 }' "$work/ini-rounds" | median | xargs printf "%.0f%%") of it syncing, $(us "$(awk '{ print $1 - $2 }' "$work/ini-rounds" | median)") without; with the syncs made no-ops $(us "$(col 3)"); the bare replace of the file (ini_floor) $(us "$(col 4)"); Wine $(us "$(col 5)"), $wine_note)" \
  "≤ 1" "$(verdict "$r" "<=" 1)"

# --- script readings -----------------------------------------------------------
mkdir -p "$work/read"
read -r reading _ < <("$B/ini_bench" read "$work/read" 1000 10000)
wine_read=$(wine_ini read 1000 10000)
r=$(div "$wine_read" "$reading")
row "reading a key of a 1,000-entry script, Wine's time against ours (a change is seen at once)" \
  "$r (ours $(us "$reading"), Wine $(us "$wine_read"), $wine_note)" "≥ 100" "$(verdict "$r" ">=" 100)"
[ -x "$WINE" ] && { timeout 60 /usr/lib/wine/wineserver -k 2>/dev/null || true; }
fi

# --- REG writes ------------------------------------------------------------------
if want reg; then
declare -A regWrites=([1000]=${REG_WRITES:-1000} [10000]=${REG_WRITES:-1000} [100000]=${REG_WRITES:-100})
declare -A reg
for values in 1000 10000 100000; do
  mkdir -p "$work/reg$values"
  reg[$values]=$("$B/reg_bench" "$work/reg$values" "$values" "${regWrites[$values]}")
done
r1=$(div "${reg[10000]}" "${reg[1000]}"); r2=$(div "${reg[100000]}" "${reg[10000]}")
row "REG write per stored value count: time(10,000) / time(1,000), time(100,000) / time(10,000)" \
  "$r1, $r2 ($(ms "${reg[1000]}"), $(ms "${reg[10000]}"), $(ms "${reg[100000]}") a write)" "≤ 11 each" \
  "$(awk -v a="$r1" -v b="$r2" 'BEGIN { print (a <= 11 && b <= 11) ? "met" : "missed" }')"
fi

# --- an empty script against a program that does nothing ------------------------
# nothing_dynamic is a C++ program that does nothing, compiled and linked as
# upd is (its C++ runtime inside, the C library shared). save_floor is the
# same do-nothing saving a file of the size of upd's log.dat the crash-safe
# way upd saves it (write, sync, rename, sync the folder): the goal's
# measure, since saving log.dat so that it survives a power cut is the empty
# run's job. nothing, linked statically, shows what being dynamic costs.
# upd_synctime is upd reporting the seconds each run spent syncing, so that
# the time without syncs comes from the very runs that synced.
if want empty; then
tool=$work/empty/app/update
floor=$work/empty/floor
mkdir -p "$tool" "$floor"
cp "$B/upd_synctime" "$tool/upd"
: >"$tool/UPDATE.INI"
empty_run() {  # label, whether the goal applies (goal/none), then upd's arguments
  local label=$1 goal=$2; shift 2
  # The floor saves as many bytes as this run's log.dat holds.
  "$tool/upd" "$@"
  local size
  size=$(stat -c %s "$tool/log.dat")
  # Rounds of runs of each program, as for the INI writes; a round's line:
  # the do-nothing built as upd is, upd, upd's syncing, the static
  # do-nothing, the do-nothing that saves (seconds per run).
  local rounds=$work/empty-rounds
  : >"$rounds"
  for _ in $(seq "$ROUNDS"); do
    : >"$work/syncs"
    UPD_BENCH_SYNC_LOG=$work/syncs hyperfine -N --warmup 10 --runs 100 \
      --export-csv "$work/empty.csv" "$B/nothing_dynamic" "$tool/upd $*" "$B/nothing" \
      "$B/save_floor $floor/log.dat $size" >/dev/null 2>&1
    echo "$(awk -F, 'NR == 2 { print $2 }' "$work/empty.csv")" \
      "$(awk -F, 'NR == 3 { print $2 }' "$work/empty.csv")" \
      "$(awk '{ s += $1 } END { print s / NR }' "$work/syncs")" \
      "$(awk -F, 'NR == 4 { print $2 }' "$work/empty.csv")" \
      "$(awk -F, 'NR == 5 { print $2 }' "$work/empty.csv")" >>"$rounds"
  done
  local withSyncs without r ru saving rs
  withSyncs=$(awk '{ print $2 / $1 }' "$rounds")
  without=$(awk '{ print ($2 - $3) / $1 }' "$rounds")
  saving=$(awk '{ print $2 / $5 }' "$rounds")
  r=$(median <<<"$withSyncs" | two)
  ru=$(median <<<"$without" | two)
  rs=$(median <<<"$saving" | two)
  if [ "$goal" = goal ]; then
    row "$label, against a do-nothing that saves a file of its log.dat's size ($size bytes) as upd does" \
      "$rs; rounds $(spread <<<"$saving") (upd $(ms "$(awk '{ print $2 }' "$rounds" | median)"), the saving do-nothing $(ms "$(awk '{ print $5 }' "$rounds" | median)"))" \
      "≤ 1.5" "$(verdict "$rs" "<=" 1.5)"
  fi
  row "$label, against a do-nothing C++ program linked as upd is" \
    "$r with syncs, $ru without; rounds $(spread <<<"$withSyncs") and $(spread <<<"$without") (upd $(ms "$(awk '{ print $2 }' "$rounds" | median)"), of it syncing $(ms "$(awk '{ print $3 }' "$rounds" | median)"); the do-nothing $(ms "$(awk '{ print $1 }' "$rounds" | median)"), linked statically $(awk '{ print $4 / $1 }' "$rounds" | median | two) times that; against the saving do-nothing $rs)" \
    "$([ "$goal" = goal ] && echo "none: the floor of starting a program" || echo "none: shows the search for the application")" ""
}
empty_run "run with an empty script" goal -s -x
empty_run "the same, naming an application to close that is not running" none \
  -s -x -w "$work/empty/app/app"
fi

# --- a run of N INI operations into one file, and its growth ---------------------
if want inirun; then
declare -A iniRun
for n in 1000 10000 100000; do
  read -r _ _ _ iniRun[$n] < <("$B/ini_run_bench" "$UPD" "$n" "$([ "$n" = 100000 ] && echo 1 || echo 3)")
done
r1=$(div "${iniRun[10000]}" "${iniRun[1000]}"); r2=$(div "${iniRun[100000]}" "${iniRun[10000]}")
row "INI run growth: time(10,000) / time(1,000), time(100,000) / time(10,000) operations into one 1,000-entry file" \
  "$r1, $r2 ($(ms "${iniRun[1000]}"), $(ms "${iniRun[10000]}"), $(ms "${iniRun[100000]}"))" "≤ 12 each" \
  "$(awk -v a="$r1" -v b="$r2" 'BEGIN { print (a <= 12 && b <= 12) ? "met" : "missed" }')"
fi

# --- upd-check: the lint and the plan of N sections ----------------------------
if want check; then
declare -A check
for n in 1000 10000 100000; do
  read -r _ _ "check[lint,$n]" "check[plan,$n]" < <("$B/check_bench" build/release/upd-check "$n" 3)
done
for kind in lint plan; do
  t1=${check[$kind,1000]} t2=${check[$kind,10000]} t3=${check[$kind,100000]}
  r1=$(div "$t2" "$t1"); r2=$(div "$t3" "$t2")
  row "upd-check $([ $kind = lint ] && echo "SCRIPT" || echo "--plan") growth: time(10,000) / time(1,000), time(100,000) / time(10,000) sections" \
    "$r1, $r2 ($(ms "$t1"), $(ms "$t2"), $(ms "$t3"))" "≤ 12 each" \
    "$(awk -v a="$r1" -v b="$r2" 'BEGIN { print (a <= 12 && b <= 12) ? "met" : "missed" }')"
done
fi

# --- upd-check --make: two releases against hashing both and copying the changes --
if want make; then
SHA256SUM=$(command -v sha256sum)
read -r _ _ _ floor made _ < <("$B/make_bench" build/release/upd-check "$SHA256SUM" 10000 1024 3)
r=$(div "$made" "$floor")
row "upd-check --make, 10,000 files of 1 GiB with a tenth changed, against sha256sum over both trees and cp of the changed files" \
  "$r (upd-check $(ms "$made"), the floor $(ms "$floor"))" "≤ 1.3" "$(verdict "$r" "<=" 1.3)"
read -r _ _ _ _ _ rss64m < <("$B/make_bench" build/release/upd-check "$SHA256SUM" 1 64 1)
read -r _ _ _ _ _ rss1g < <("$B/make_bench" build/release/upd-check "$SHA256SUM" 1 1024 1)
r=$(div "$rss1g" "$rss64m")
row "peak memory of upd-check --make on a changed file of 1 GiB against one of 64 MiB" \
  "$r ($rss1g KiB against $rss64m KiB)" "≤ 1.1" "$(verdict "$r" "<=" 1.1)"
fi

# --- long scripts under Wine: upd.exe and upd-check.exe --------------------------
# Each program on a script of 10,000 sections against one of a single section,
# in a prefix of its own with a persistent server, so that only the reading
# of the sections differs; the median of 3 runs each. upd.exe passes over
# sections of a type it skips, upd-check.exe checks INI sections.
if want wineread; then
WINE=/usr/lib/wine/wine64
if [ -x "$WINE" ] && command -v x86_64-w64-mingw32-g++ >/dev/null; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw >/dev/null
  export WINEPREFIX=$work/wineread-prefix WINEDEBUG=-all
  WINESERVER=/usr/lib/wine/wineserver
  timeout 300 "$WINE" wineboot --init >/dev/null 2>&1 || true
  # The new prefix's services go on setting it up for a while after wineboot.
  timeout 300 "$WINESERVER" -w 2>/dev/null || true
  "$WINESERVER" -p 300
  wr=$work/wineread
  mkdir -p "$wr"
  cp build/mingw/upd.exe build/mingw/upd-check.exe "$wr/"
  for n in 1 10000; do
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "[OPER%d]\r\nTYP=SKIP\r\nFILE=x%d\r\n", i, i }' >"$wr/skip$n.ini"
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "[OPER%d]\r\nTYP=INI\r\nFILE=shop.ini\r\nSECTION=Main\r\nPARAM=K%d\r\nVALUE=%d\r\n", i, i, i }' >"$wr/ini$n.ini"
  done
  winwr="Z:${wr//\//\\}"
  seconds() {
    for _ in 1 2 3; do
      local start
      start=$(date +%s.%N)
      timeout 600 "$WINE" "$@" >/dev/null 2>&1 || true
      awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'
    done | median
  }
  u1=$(seconds "$wr/upd.exe" -s -f "$winwr\\skip1.ini")
  u10k=$(seconds "$wr/upd.exe" -s -f "$winwr\\skip10000.ini")
  c1=$(seconds "$wr/upd-check.exe" "$winwr\\ini1.ini")
  c10k=$(seconds "$wr/upd-check.exe" "$winwr\\ini10000.ini")
  # The server outlives the programs for a while: end it before the prefix goes.
  timeout 60 "$WINESERVER" -k 2>/dev/null || true
  timeout 60 "$WINESERVER" -w 2>/dev/null || true
  du=$(awk -v a="$u10k" -v b="$u1" 'BEGIN { printf "%.2f", a - b }')
  dc=$(awk -v a="$c10k" -v b="$c1" 'BEGIN { printf "%.2f", a - b }')
  row "under Wine, upd.exe passing over 10,000 sections it skips, seconds more than over one" \
    "$du ($(printf "%.2f" "$u10k") s against $(printf "%.2f" "$u1") s)" "≤ 1" "$(verdict "$du" "<=" 1)"
  row "under Wine, upd-check.exe checking 10,000 INI sections, seconds more than one" \
    "$dc ($(printf "%.2f" "$c10k") s against $(printf "%.2f" "$c1") s)" "≤ 1" "$(verdict "$dc" "<=" 1)"
else
  echo "Wine (wine64) or the MinGW compiler is missing: no figures of long scripts under Wine" >&2
fi
fi

echo
echo "| figure | measured | goal | |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
