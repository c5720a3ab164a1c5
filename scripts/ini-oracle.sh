#!/usr/bin/env bash
# Compares our INI engine with the Windows profile functions under Wine and
# rewrites the fixture the unit tests replay. Installs wine64 and the mingw-w64
# compiler through apt-get when they are missing.
# Usage: scripts/ini-oracle.sh [cases] [seed] [fixture]   (defaults: 500 1, which remake the fixture)
#   the default fixture is tests/data/ini-oracle/profile-cases.txt; to try
#   many cases without changing it, name another file.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-500}
seed=${2:-1}
fixture=${3:-tests/data/ini-oracle/profile-cases.txt}

scripts/install-deps.sh
for p in wine64 g++-mingw-w64-x86-64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p"
done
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
