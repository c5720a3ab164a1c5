#!/usr/bin/env bash
# The main job, end to end: two releases of a sample application side by
# side, the installed 1.0 and the new 2.0; the update folder made from them
# by upd-check --make and signed in the same step with a key of the demo's
# own, which the run trusts; then the application started, upd run on it in
# silent mode from outside the application (as a package installs it) on the
# update folder named with -u, and log.dat printed. Nothing outside a
# temporary directory is touched; a restart request is only recorded.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
# Only the programs the demo runs, not the tests and benchmarks.
cmake --build --preset release --target upd upd-check sampleapp_1_0 sampleapp_2_0

build=build/release
work=$(mktemp -d /tmp/upd-demo.XXXXXX)
# The two releases as a shop's build leaves them: 2.0 changes the program
# and the notes, adds its translations (one file name in two folders) and
# no longer ships the old plugin.
old=$work/release-1.0
new=$work/release-2.0
mkdir -p "$old/lib" "$old/plugins" "$new/lib" "$new/lang/de" "$new/lang/en"
cp "$build/tools/sampleapp_1_0" "$old/shop"
cp "$build/tools/sampleapp_2_0" "$new/shop"
echo "shop library 1" >"$old/lib/shop.dat"
echo "shop library 1" >"$new/lib/shop.dat"
echo "legacy plugin" >"$old/plugins/legacy.so"
echo "Shop 1.0: first release" >"$old/notes.txt"
printf 'Shop 2.0: translations, no legacy plugin\n' >"$new/notes.txt"
echo "Willkommen" >"$new/lang/de/strings.txt"
echo "Welcome" >"$new/lang/en/strings.txt"

# The machine runs 1.0.
app=$work/shop
cp -a "$old" "$app"
# upd installed outside the application, as the package puts it where only
# root may change it, and run on the update folder with -u.
mkdir -p "$work/bin"
cp "$build/upd" "$work/bin/upd"

# The publisher, once: a key pair. For each update: the folder, made from
# the two releases and signed in one step.
echo "== upd-check --new-key"
"$build/upd-check" --new-key "$work/publisher.pem" "$work/publisher.pub.pem"
echo "== upd-check --make $old $new $app/update"
"$build/upd-check" --make "$old" "$new" "$app/update" \
  --version-entry shop.ini Main VersionUpdate 2.0 \
  --key "$work/publisher.pem" --product shop --sequence 2 || [ $? -eq 1 ]
echo "== $app/update/UPDATE.INI:"
cat "$app/update/UPDATE.INI"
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
echo "== the installed application is release 2.0 now:"
# (plugins/ stays, empty: no operation removes a folder)
diff -r "$new" "$app" -x update -x shop.ini -x plugins && echo "   the same files as $new"
[ -f "$work/restart.log" ] && cat "$work/restart.log"
# The application upd started runs as <tool folder>/../shop.
pkill -f "^$app/" 2>/dev/null || true
echo "== demo folder: $work"
exit "$status"
