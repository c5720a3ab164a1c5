#!/usr/bin/env bash
# Compares our INI engine with the Windows profile functions under Wine and
# rewrites the fixture the unit tests replay. Needs wine64 and the mingw-w64
# compiler (apt-get install wine64 g++-mingw-w64-x86-64).
# Usage: scripts/ini-oracle.sh [cases] [seed] [fixture]
#   the default fixture is tests/data/ini-oracle/profile-cases.txt; to try
#   many cases without changing it, name another file.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-400}
seed=${2:-1}
fixture=${3:-tests/data/ini-oracle/profile-cases.txt}

cmake --preset debug >/dev/null
cmake --build --preset debug --target upd_unit_tests
work=$(mktemp -d /tmp/upd-ini-oracle.XXXXXX)
# Wine's server outlives the program for a while: wait for it before the prefix goes.
trap 'WINEPREFIX=$work/prefix timeout 60 /usr/lib/wine/wineserver -w || true; rm -rf "$work"' EXIT
timeout 300 x86_64-w64-mingw32-g++ -std=c++20 -O2 -static -Wall -Wextra \
  -o "$work/ini-oracle.exe" tests/ini-oracle/oracle.cpp
mkdir -p "$(dirname "$fixture")"
# One Wine prefix for the whole batch: its first start is the slow part.
WINEPREFIX=$work/prefix python3 tests/ini-oracle/generate.py --oracle "$work/ini-oracle.exe" \
  --unit-tests build/debug/tests/upd_unit_tests --out "$fixture" --count "$count" --seed "$seed"
