#!/usr/bin/env bash
# The main job, end to end: lays out a sample application and its update
# folder in a temporary directory, writes the new file's checksum into the
# script with upd-check --hash, starts the application, runs upd on it in
# silent mode, and prints log.dat. The update folder is signed with a key of
# the demo's own, which the run trusts; upd is installed outside the
# application and given the update folder with -u. Nothing outside that
# directory is touched;
# a restart request is only recorded.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
# Only the programs the demo runs, not the tests and benchmarks.
cmake --build --preset release --target upd upd-check sampleapp_1_0 sampleapp_2_0

build=build/release
work=$(mktemp -d /tmp/upd-demo.XXXXXX)
app=$work/shop
mkdir -p "$app/update"
cp "$build/tools/sampleapp_1_0" "$app/shop"
cp "$build/tools/sampleapp_2_0" "$app/update/shop"
# upd installed outside the application, as the package puts it where only
# root may change it, and run on the update folder with -u.
mkdir -p "$work/bin"
cp "$build/upd" "$work/bin/upd"
cat >"$app/update/UPDATE.INI" <<'INI'
[OPER1]
TYP=COPY
FILE=shop
SHUTDOWN=1
[OPER2]
TYP=INI
FILE=shop.ini
SECTION=Main
PARAM=VersionUpdate
VALUE=2.0
[OPER3]
TYP=REG
ROOT=$80000001
KEY=Software\Shop
OPER=1
FIELDNAME=Version
VALUE=2.0
INI
# The author's last steps before shipping: the new file's checksum into the
# script, then the publisher's signature over it.
echo "== upd-check --hash $app/update/UPDATE.INI"
"$build/upd-check" --hash "$app/update/UPDATE.INI"
echo "== upd-check --new-key, then --sign $app/update/UPDATE.INI"
"$build/upd-check" --new-key "$work/publisher.pem" "$work/publisher.pub.pem"
"$build/upd-check" --sign "$app/update/UPDATE.INI" --key "$work/publisher.pem"
# The machine trusts the publisher's key: in a trust folder of the demo's
# own, never /etc/upd/trusted-keys.
mkdir "$work/trusted-keys"
cp "$work/publisher.pub.pem" "$work/trusted-keys/"
export UPD_TRUSTED_KEYS=$work/trusted-keys
# A machine that trusts keys keeps the run's journal and lock in its state
# folder: the demo's own, never /var/lib/upd.
export UPD_STATE_DIR=$work/state

export SAMPLEAPP_LOG=$work/sampleapp.log
export UPD_RESTART_COMMAND="echo restart requested >> '$work/restart.log'"
export UPD_REGISTRY_DIR=$work/registry
# Started from a subshell, so that this shell has no job of its own to report
# as killed when upd terminates the application.
("$app/shop" & echo $! >"$work/shop.pid")
old_pid=$(cat "$work/shop.pid")
sleep 0.3

echo "== running: $work/bin/upd -u $app/update -w $app/shop -s -d"
status=0
"$work/bin/upd" -u "$app/update" -w "$app/shop" -s -d || status=$?
sleep 0.5
echo "== upd exit code: $status"
# A process gone, or a zombie its new parent has not reaped, has ended.
case $(ps -o stat= -p "$old_pid" || true) in
  '' | Z*) ended=yes ;;
  *) ended=no ;;
esac
if [ "$ended" = yes ] && grep -q "2.0 running" "$SAMPLEAPP_LOG"; then
  echo "== upd terminated the running sample application 1.0 (process $old_pid)"
  echo "   and, as -d asks, started it again: now it runs version 2.0"
else
  echo "== the sample application was not terminated and started again as expected:" \
    "see its log below"
fi
echo "== log.dat:"
tr -d '\r' <"$app/update/log.dat"
echo "== sample application log:"
cat "$SAMPLEAPP_LOG"
[ -f "$app/shop.ini" ] && { echo "== shop.ini:"; cat "$app/shop.ini"; }
[ -d "$UPD_REGISTRY_DIR" ] && { echo "== registry store:"; cat "$UPD_REGISTRY_DIR"/*; }
[ -f "$work/restart.log" ] && cat "$work/restart.log"
# The application upd started runs as <tool folder>/../shop.
pkill -f "^$app/" 2>/dev/null || true
echo "== demo folder: $work"
exit "$status"
