#!/usr/bin/env bash
# Unpacks a Debian package of upd into a throwaway root and checks it: the
# dependencies declared, the programs, the window module and the pages in
# their places, upd-check running from there on a fixture script, and upd
# running a small update; and has Debian's checker, lintian, find no error
# and no warning in it (informational tags are shown, and pass).
set -euo pipefail
deb=$1
cd "$(dirname "$0")/.."
root=$(mktemp -d /tmp/upd-deb.XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libfltk1.3 libc6 libstdc++6 libssl3; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
dpkg -x "$deb" "$root"
for file in usr/bin/upd usr/bin/upd-check usr/share/man/man1/upd.1.gz \
  usr/share/man/man1/upd-check.1.gz; do
  [ -e "$root/$file" ] || fail "$file is missing"
done
for program in upd upd-check; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
done

# upd carries its C++ runtime and leaves the window toolkit to its module,
# which it opens by the full path it was linked with, wherever upd is copied
# to; it has no run path for the loader to search. libcrypto it opens only
# for a script with checksums.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
upd_needs=$(needed "$root/usr/bin/upd")
grep -q "libstdc++\|libfltk\|libX11\|libcrypto" <<<"$upd_needs" && fail "upd links more than it needs: $upd_needs"
readelf -d "$root/usr/bin/upd" | grep -q "RUNPATH\|RPATH" && fail "upd has a run path"
module_path=$(strings "$root/usr/bin/upd" | grep -x "/usr/lib/.*/upd/upd-window.so" || true)
[ -n "$module_path" ] || fail "upd does not name its installed window module"
strings "$root/usr/bin/upd" | grep -q "/window/upd-window.so" && fail "upd names the build tree's module"
module=$root$module_path
[ -f "$module" ] || fail "the window module is not at $module_path"
needed "$module" | grep -q "libfltk" || fail "the window module does not link FLTK"
nm -D --defined-only "$module" | grep -q " upd_window_module$" || fail "the module lacks its entry point"
unresolved=$(ldd "$module" | grep "not found" || true)
[ -z "$unresolved" ] || fail "the window module's libraries are missing: $unresolved"
gzip -t "$root/usr/share/man/man1/upd.1.gz" "$root/usr/share/man/man1/upd-check.1.gz"

# upd-check from the package, on a fixture: its diagnostics and exit status.
status=0
out=$(cd tests/data/check && timeout 60 "$root/usr/bin/upd-check" gap.ini) || status=$?
[ "$status" = 2 ] || fail "upd-check gap.ini ended with $status, not 2"
[ "$out" = "$(cat tests/data/check/gap.expected)" ] || fail "upd-check gave: $out"
timeout 60 "$root/usr/bin/upd-check" --help >/dev/null || fail "upd-check --help failed"

# upd from the package replaces a file of a small application, checked by
# the checksum that upd-check from the package wrote.
work=$root/work
mkdir -p "$work/app/update"
cp "$root/usr/bin/upd" "$work/app/update/upd"
echo old >"$work/app/shop"
echo new >"$work/app/update/shop"
printf '[OPER1]\nTYP=COPY\nFILE=shop\n' >"$work/app/update/UPDATE.INI"
timeout 60 "$root/usr/bin/upd-check" --hash "$work/app/update/UPDATE.INI" >/dev/null ||
  fail "upd-check --hash failed"
UPD_RESTART_COMMAND="echo restart >>'$work/restart.log'" UPD_REGISTRY_DIR="$work/registry" \
  timeout 60 "$work/app/update/upd" -w "$work/app/shop" -s ||
  fail "upd from the package failed"
[ "$(cat "$work/app/shop")" = new ] || fail "upd did not replace the file"
grep -q "SHA256 OK" "$work/app/update/log.dat" || fail "log.dat lacks the checksum's match"
grep -q "Operacja OK" "$work/app/update/log.dat" || fail "log.dat lacks the replacement"
command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh --test installs it)"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian found errors or warnings"
echo "check-deb: $deb is fine"
