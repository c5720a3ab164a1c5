#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset asan
cmake --build --preset asan
# The Windows program too, which CTest's wine_smoke runs under Wine.
cmake --preset mingw
cmake --build --preset mingw
ctest --preset asan -j"$(nproc)"
scripts/test-wine.sh build/asan
