#!/usr/bin/env bash
# Builds the Windows program (preset mingw) and packs dist/upd-windows.zip:
# upd.exe, upd-check.exe and a README.txt of their switches and script format.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset mingw
cmake --build --preset mingw
# Only the system's own DLLs may be imported: upd.exe must run alone. The
# one for SHA-256, bcrypt.dll, is not imported: hash-win32.cpp loads it from
# the system folder when a script asks for a check.
for exe in upd.exe upd-check.exe; do
  if x86_64-w64-mingw32-objdump -p "build/mingw/$exe" | grep 'DLL Name' |
    grep -viE 'kernel32|user32|gdi32|advapi32|msvcrt'; then
    echo "$exe imports a DLL that Windows does not ship" >&2
    exit 1
  fi
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp build/mingw/upd.exe build/mingw/upd-check.exe "$stage/"
sed 's/$/\r/' packaging/README.txt >"$stage/README.txt"
mkdir -p dist
rm -f dist/upd-windows.zip
(cd "$stage" && zip -q -X "$OLDPWD/dist/upd-windows.zip" upd.exe upd-check.exe README.txt)
echo "dist/upd-windows.zip:"
unzip -l dist/upd-windows.zip
