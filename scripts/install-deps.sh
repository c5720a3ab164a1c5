#!/usr/bin/env bash
# Installs, through apt-get, whatever the build and the tests need and this
# machine lacks. Safe to run again.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev)
# The Windows program: cross-compiler, Wine to run it, zip to ship it.
packages+=(g++-mingw-w64-x86-64 wine64 zip)
# Its scenarios under Wine in window mode: a display and a hand on it.
packages+=(xvfb xdotool)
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
