#!/usr/bin/env bash
# Runs every test of Quiventhalmor on a fresh Debian 12 machine: installs what is missing,
# then the unit tests (plain, under ASan+UBSan, under TSan), both Windows builds with their
# end-to-end tests under Wine, short fuzzing runs, the release packages under Wine, and two
# builds of the release from fresh clones compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

for preset in native asan tsan; do
  step "unit tests: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -L unit
done

if [ -x scripts/fuzz.sh ]; then
  step "fuzzing, short runs"
  scripts/fuzz.sh --short
fi

for preset in mingw-x64 mingw-x86; do
  step "Windows build and end-to-end tests under Wine: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -L e2e
done

if [ -x packaging/test-packages.sh ]; then
  step "release packages"
  scripts/package.sh
  packaging/test-packages.sh
fi

step "reproducible release: two fresh clones built and compared byte for byte"
scripts/verify-reproducible.sh

step "all tests passed"
