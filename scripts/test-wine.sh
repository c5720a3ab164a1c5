#!/usr/bin/env bash
# The scenario suite against the Windows program under Wine: builds upd.exe
# with the mingw preset, then runs the scenario tests of a Linux build
# (build/asan unless named) with UPD_SCENARIO_TARGET=wine. The tests make
# their own Wine prefix, wineserver and Xvfb display in a temporary folder
# and remove them at the end. UPD_WINE_SCREENSHOT=path keeps a picture of
# the dialog (docs/window-wine.png).
#   scripts/test-wine.sh [linux build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
for need in /usr/lib/wine/wine64 "$(command -v x86_64-w64-mingw32-g++ || echo /none)" \
  "$(command -v Xvfb || echo /none)" "$(command -v xdotool || echo /none)" \
  src/platform/win32/sources.cmake; do
  [[ -e $need ]] || { echo "wine pass skipped: $need is missing"; exit 0; }
done
cmake --preset mingw
cmake --build --preset mingw
start=$(date +%s)
UPD_SCENARIO_TARGET=wine UPD_WINE_EXE="$PWD/build/mingw/upd.exe" LC_ALL=C.UTF-8 \
  timeout 2400 "$build/tests/upd_scenario_tests" --gtest_brief=1
echo "wine pass: $(($(date +%s) - start)) s"
