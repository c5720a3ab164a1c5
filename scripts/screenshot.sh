#!/usr/bin/env bash
# Takes a picture of the finished main window: runs the release build in
# window mode on a sample update, on a virtual X server of its own, and
# saves the window as docs/window-linux.png (no window manager: the client
# area without a frame). Nothing outside a temporary folder is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

build=build/release
out=docs/window-linux.png
work=$(mktemp -d /tmp/upd-screenshot.XXXXXX)
xvfb_pid=
upd_pid=
cleanup() {
  [ -n "$upd_pid" ] && kill "$upd_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

app=$work/shop
mkdir -p "$app/update"
cp "$build/tools/sampleapp_1_0" "$app/shop"
cp "$build/tools/sampleapp_2_0" "$app/update/shop"
cp "$build/upd" "$app/update/upd"
cat >"$app/update/UPDATE.INI" <<'INI'
[OPER1]
TYP=COPY
FILE=shop
RESTARTWINDOWS=0
[OPER2]
TYP=INI
FILE=shop.ini
SECTION=Main
PARAM=VersionUpdate
VALUE=2.0
[OPER3]
TYP=REG
ROOT=$80000001
KEY=Software\Shop\Settings
OPER=2
FIELDNAME=Build
VALUE=200
INI
export UPD_RESTART_COMMAND="echo restart requested >> '$work/restart.log'"
export UPD_REGISTRY_DIR=$work/registry

Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do grep -q '[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

"$app/update/upd" -w "$app/shop" -x &
upd_pid=$!
id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Aktualiaztor$' | head -n1)
# The last operation writes the registry value; give the window a moment to
# paint the final caption after it.
for _ in $(seq 100); do grep -qs Build "$UPD_REGISTRY_DIR"/*.reg && break; sleep 0.1; done
sleep 0.5
mkdir -p docs
xwd -silent -id "$id" | convert xwd:- "$out"
timeout 10 xdotool windowfocus --sync "$id" key Return
wait "$upd_pid"
upd_pid=
echo "saved $out"
