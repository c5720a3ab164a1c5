#!/usr/bin/env bash
# Installs, through apt-get, whatever the build and the tests need and this
# machine lacks. Safe to run again.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev)
packages+=(strace)  # kills and failing calls in the crash-point and fault tests
packages+=(fuse3 libfuse3-dev pkg-config)  # the power-cut sweep: a test file system that loses unsynced writes
packages+=(libssl-dev)  # SHA-256 of new files: libcrypto's headers, and the library upd opens
packages+=(openssl)  # the tests and the demo make signing keys with its command line too
# The Windows program: cross-compiler, Wine to run it, zip to ship it.
packages+=(g++-mingw-w64-x86-64 wine64 zip)
packages+=(clang libclang-rt-14-dev) # the fuzz targets
packages+=(dpkg-dev file)            # the Debian package and its check
# The window: FLTK and Xlib, and a virtual X server with input and screenshots
packages+=(libfltk1.3-dev libx11-dev xvfb xdotool x11-apps imagemagick)
# bench/run.sh asks for its tools too: the Windows side of the INI figures runs under Wine.
[ "${1:-}" = "--bench" ] && packages+=(hyperfine time wine wine64 g++-mingw-w64-x86-64)
# scripts/test.sh: Debian's package checker, the linters of the scripts and
# manual pages, and Ansible for the role's test (no part of the package).
[ "${1:-}" = "--test" ] && packages+=(lintian shellcheck mandoc ansible-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
