#!/usr/bin/env bash
# A smoke run of the Windows program under Wine, in a private prefix inside a
# temporary folder: a running shop.exe in a folder whose name has a blank is
# closed, replaced and started again (-d), an INI entry and three registry
# values are written, and a second run asks for a restart, which is recorded
# through UPD_RESTART_RECORD instead. Under Xvfb (xvfb-run and xdotool) a run
# in window mode follows: a failing INI write shows its box, the window stays,
# and Enter closes it. Exit code 77: skipped (no Wine, no mingw-w64 or no
# upd.exe; build it with `cmake --build --preset mingw`).
#   scripts/wine-smoke.sh [path/to/upd.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/mingw/upd.exe}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
for need in "$wine" "$wineserver" "$exe" "$(command -v x86_64-w64-mingw32-gcc || echo /none)"; do
  [[ -e $need ]] || { echo "wine smoke skipped: $need is missing"; exit 77; }
done

# On a virtual display of its own when there is one to be had.
if [[ -z ${UPD_SMOKE_IN_XVFB:-} ]] && command -v xvfb-run >/dev/null; then
  UPD_SMOKE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d /tmp/upd-wine-smoke.XXXXXX)
export WINEPREFIX=$work/pfx WINEDEBUG=-all
cleanup() {
  timeout 30 "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
failures=0
check() {  # description, then the command that must succeed
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# True once the file holds the line, waiting up to 30 s.
wait_for_line() {
  for _ in $(seq 300); do
    [[ -f $1 ]] && tr -d '\r' <"$1" | grep -Fxq -e "$2" && return 0
    sleep 0.1
  done
  return 1
}
has_line() { tr -d '\r' <"$1" | grep -Fxq -e "$2"; }
# The id of a shown window whose title matches, waiting up to 60 s; empty if
# none. Wine's first window on a display takes a while.
find_window() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep . && return 0
    sleep 0.2
  done
}
# Gives the window the keyboard focus and presses a key.
press_key() {
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$1" 2>/dev/null && xdotool key "$2" && return 0
    sleep 0.2
  done
  return 1
}
# True once the process has ended, waiting up to 10 s.
ended() {
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
still_running() { ! ended "$1"; }

app="$work/Shop App"
tool="$app/update"
mkdir -p "$tool"
x86_64-w64-mingw32-gcc -O2 -mwindows -DSHOP_VERSION='"1"' -o "$app/shop.exe" "$root/tests/wine/shop.c"
x86_64-w64-mingw32-gcc -O2 -mwindows -DSHOP_VERSION='"2"' -o "$tool/shop.exe" "$root/tests/wine/shop.c"
cp "$exe" "$tool/upd.exe"
printf '[Main]\r\nVersionUpdate=1.0\r\n' >"$app/shop.ini"
# shellcheck disable=SC2016 # $ is the script's hexadecimal prefix
printf '%s\r\n' '[OPER1]' 'TYP=COPY' 'FILE=shop.exe' \
  '[OPER2]' 'TYP=INI' 'FILE=shop.ini' 'SECTION=Main' 'PARAM=VersionUpdate' 'VALUE=2.0' \
  '[OPER3]' 'TYP=REG' 'ROOT=$80000001' 'KEY=Software\UpdSmoke' 'OPER=1' 'FIELDNAME=Version' 'VALUE=2.0' \
  '[OPER4]' 'TYP=REG' 'KEY=\Software\UpdSmoke' 'OPER=2' 'FIELDNAME=Build' 'VALUE=$FFFFFFFF' \
  '[OPER5]' 'TYP=REG' 'KEY=Software\UpdSmoke' 'OPER=3' 'FIELDNAME=Float' 'VALUE=36526' \
  >"$tool/UPDATE.INI"

echo "starting a Wine prefix in $WINEPREFIX"
timeout 180 "$wine" wineboot -i >/dev/null 2>&1

# upd-check.exe on a fixture named as in its folder: the file there, not one
# of that name in the Windows folder.
checkExe=$(realpath "$(dirname "$exe")")/upd-check.exe
if [[ -f $checkExe ]]; then
  lint=$(cd "$root/tests/data/check" && timeout 120 "$wine" "$checkExe" gap.ini | tr -d '\r') || true
  check "upd-check.exe reads a script named without a folder from the current one" \
    test "$lint" = "$(cat "$root/tests/data/check/gap.expected")"
  # --hash writes into that file too, never into one in the Windows folder.
  hashDir=$(mktemp -d)
  printf 'abc' >"$hashDir/shop.exe"
  printf '[OPER1]\r\nTYP=COPY\r\nFILE=shop.exe\r\n' >"$hashDir/UPDATE.INI"
  (cd "$hashDir" && timeout 120 "$wine" "$checkExe" --hash UPDATE.INI >/dev/null 2>&1) || true
  check "upd-check.exe --hash writes a script named without a folder in the current one" \
    grep -q "SHA256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" \
    "$hashDir/UPDATE.INI"
  # The plan shows a key below HKEY_LOCAL_MACHINE\Software where upd.exe
  # writes it: in the 32-bit view.
  # shellcheck disable=SC2016 # $80000002 is the script's own hexadecimal number
  printf '[OPER1]\r\nTYP=REG\r\nROOT=$80000002\r\nKEY=Software\\UpdSmoke\r\nOPER=1\r\nFIELDNAME=V\r\nVALUE=1\r\n' \
    >"$hashDir/UPDATE.INI"
  plan=$(timeout 120 "$wine" "$checkExe" --plan --tool-dir "$(winpath "$hashDir")" 2>/dev/null | tr -d '\r') || true
  check "upd-check.exe --plan shows a key of HKEY_LOCAL_MACHINE\\Software in WOW6432Node" \
    grep -qF 'registry key: HKEY_LOCAL_MACHINE\Software\WOW6432Node\UpdSmoke' <<<"$plan"
  rm -rf "$hashDir"
fi

# The platform layer's own checks, in the Western, the Polish and a
# double-byte code page.
checker=$(dirname "$exe")/tests/wine/platform_check.exe
if [[ -f $checker ]]; then
  for locale in en_US.UTF-8 pl_PL.UTF-8 ja_JP.UTF-8; do
    mkdir -p "$work/check-$locale"
    check "platform checks under $locale" \
      env LC_ALL="$locale" timeout 120 "$wine" "$checker" "$(winpath "$work/check-$locale")"
  done
else
  echo "platform checks skipped: $checker is missing"
fi

export SHOP_LOG
SHOP_LOG=$(winpath "$work/shop.log")
export UPD_RESTART_RECORD
UPD_RESTART_RECORD=$(winpath "$work/restart.log")
timeout 150 "$wine" "$(winpath "$app/shop.exe")" >/dev/null 2>&1 &
running=$!
check "the old shop.exe runs" wait_for_line "$work/shop.log" "shop 1 running"

set +e
timeout 120 "$wine" "$(winpath "$tool/upd.exe")" -w "$(winpath "$app/shop.exe")" -s -d
code=$?
set -e
check "upd.exe ends with exit code 0 (got $code)" test "$code" = 0
log="$tool/log.dat"
check "log.dat is written" test -f "$log"
check "every line of log.dat ends in CR LF" \
  bash -c "[[ \$(grep -c \$'\\r\$' '$log') == \$(wc -l <'$log') && \$(tail -c2 '$log' | od -An -c | tr -d ' ') == '\\r\\n' ]]"
# shellcheck disable=SC2018,SC2019 # upd upper-cases a to z only, whatever the locale
applicationUpper=$(winpath "$app/shop.exe" | tr a-z A-Z)
for line in W "$applicationUpper" S D "FModeSilent: -1" "FconfigFile: $(winpath "$tool/UPDATE.INI")" \
  "FCloseApplication: SHOP.EXE" "FRunAppAfterFinish: -1" \
  "----:ProcessOperationCopy: Operacja OK" "----:ProcessOperationINI: Write Sucefull" \
  "PROC:ProcessOperationREG:"; do
  check "log.dat has the line '$line'" has_line "$log" "$line"
done
check "log.dat has timestamped WaitForClose lines" \
  grep -Eq '^Proc:WaitForClose-Leave:[0-9]+/[0-9]+/[0-9]+' "$log"
check "the running shop.exe was closed" ended "$running"
check "the new shop.exe was started again from update\\..\\ (a path with a blank)" \
  wait_for_line "$work/shop.log" "shop 2 running"
check "the new file left the tool folder" test ! -e "$tool/shop.exe"
check "no backup is left" test ! -e "$app/_shop.exe"
check "the INI entry is written" has_line "$app/shop.ini" "VersionUpdate=2.0"
registry=$(timeout 60 "$wine" reg query 'HKCU\Software\UpdSmoke' 2>/dev/null | tr -d '\r')
check "REG_SZ Version = 2.0" grep -Eq 'Version +REG_SZ +2\.0$' <<<"$registry"
check "REG_DWORD Build = 0xffffffff" grep -Eq 'Build +REG_DWORD +0xffffffff$' <<<"$registry"
check "REG_BINARY Float = 36526.0" grep -Eq 'Float +REG_BINARY +00000000C0D5E140$' <<<"$registry"
check "no restart was requested" test ! -e "$work/restart.log"

# Second run: the restart wins over -d and is recorded, never performed.
printf '%s\r\n' '[OPER1]' 'TYP=INI' 'FILE=shop.ini' 'SECTION=Main' 'PARAM=Restarted' 'VALUE=1' \
  'RESTARTWINDOWS=1' >"$tool/UPDATE.INI"
timeout 120 "$wine" "$(winpath "$tool/upd.exe")" -w "$(winpath "$app/shop.exe")" -s -d || true
check "the restart request is recorded" has_line "$work/restart.log" "restart"
check "log.dat of the second run replaces the first" \
  bash -c "! grep -q 'Operacja OK' '$log' && grep -q '^\*\*\*\*:CheckRestart: -1' '$log'"
sleep 2
check "the application is not started when a restart is requested" \
  test "$(grep -c running "$work/shop.log")" = 2

# Window mode: the second write fails, its box comes up over the window, the
# third operation never runs, and the window closes on Enter with exit code 0.
# Then the same in silent mode, which ends with exit code 1.
if [[ -n ${DISPLAY:-} ]] && command -v xdotool >/dev/null; then
  # Starts upd.exe on the application in the background, with these
  # switches besides -w; finish_upd ends it if need be and sets its $code.
  start_upd() {
    timeout 120 "$wine" "$(winpath "$tool/upd.exe")" -w "$(winpath "$app/shop.exe")" "$@" &
    upd=$!
  }
  finish_upd() {
    kill "$upd" 2>/dev/null || true
    code=0
    wait "$upd" || code=$?
  }
  printf '%s\r\n' '[OPER1]' 'TYP=INI' 'FILE=shop.ini' 'SECTION=Main' 'PARAM=A' 'VALUE=1' \
    '[OPER2]' 'TYP=INI' 'FILE=missing\x.ini' 'SECTION=Main' 'PARAM=B' 'VALUE=2' \
    '[OPER3]' 'TYP=INI' 'FILE=shop.ini' 'SECTION=Main' 'PARAM=C' 'VALUE=3' >"$tool/UPDATE.INI"
  start_upd
  box=$(find_window '^upd$')
  form=$(find_window '^Aktualiaztor$')
  check "window mode: the failure box comes up" test -n "$box"
  check "window mode: the window stays open behind it" test -n "$form"
  [[ -z $box ]] || press_key "$box" Return || true
  check "window mode: Enter dismisses the box and the tool goes on" still_running "$upd"
  [[ -z $form ]] || press_key "$form" Escape || true
  check "window mode: Escape does nothing" still_running "$upd"
  [[ -z $form ]] || press_key "$form" Return || true
  check "window mode: Enter on the window ends the tool" ended "$upd"
  finish_upd
  check "window mode: exit code 0 after a shown failure (got $code)" test "$code" = 0
  check "window mode: the first write is kept" has_line "$app/shop.ini" "A=1"
  check "window mode: the operation after the failure never ran" \
    bash -c "! grep -q '^C=' '$app/shop.ini' && ! grep -q OPER3 '$log'"

  # Silent mode: the same failure shows the box and ends the tool with 1.
  rm -f "$log"
  start_upd -s
  box=$(find_window '^upd$')
  check "silent mode: the failure box comes up" test -n "$box"
  [[ -z $box ]] || press_key "$box" Return || true
  check "silent mode: the tool ends once the box is dismissed" ended "$upd"
  finish_upd
  check "silent mode: exit code 1 after a failure (got $code)" test "$code" = 1
  # shellcheck disable=SC2018,SC2019 # upd upper-cases a to z only
  check "silent mode: log.dat holds the lines up to the failure" \
    has_line "$log" "----:INI:$(winpath "$app/" | tr a-z A-Z)missing\x.ini"
else
  echo "window mode skipped: no display or no xdotool"
fi

if ((failures)); then
  echo "wine smoke: $failures check(s) failed"
  exit 1
fi
echo "wine smoke: all checks passed"
