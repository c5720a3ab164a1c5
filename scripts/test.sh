#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; then builds the Debian package and checks it unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset asan
cmake --build --preset asan
# The Windows program too, which CTest's wine_smoke runs under Wine.
cmake --preset mingw
cmake --build --preset mingw
ctest --preset asan -j"$(nproc)"
# The fuzz targets (clang): replay of the committed corpus, then a short run each.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz -j"$(nproc)"
deb=$(scripts/package.sh)
scripts/check-deb.sh "$deb"
scripts/test-wine.sh build/asan
