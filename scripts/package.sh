#!/usr/bin/env bash
# Builds the release programs and the Debian package of upd and upd-check in
# build/package/ (without tests and benchmarks), and prints the package's
# path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake --preset release -B build/package -DCMAKE_INSTALL_PREFIX=/usr -DUPD_BUILD_TESTS=OFF \
  -DUPD_BUILD_BENCH=OFF >&2
cmake --build build/package >&2
rm -f build/package/upd_*.deb
(cd build/package && cpack -G DEB >&2)
ls build/package/upd_*.deb
