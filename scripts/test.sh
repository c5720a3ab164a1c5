#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; then builds the Debian package and checks it unpacked and
# with lintian, and tries the Ansible role.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
# The shell scripts and the manual pages, as shellcheck and mandoc see them.
shellcheck scripts/*.sh bench/*.sh .ci/run
lint=$(mandoc -Tlint man/*.1 2>&1) || true
[ -z "$lint" ] || { echo "$lint" >&2; exit 1; }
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
scripts/test-ansible.sh build/asan
scripts/test-wine.sh build/asan
