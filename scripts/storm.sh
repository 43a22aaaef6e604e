#!/usr/bin/env bash
# The full storm under Wine: builds the exe and the storm client, then runs 100
# start/stop cycles, 200 pause/continue pairs, the paused cases, 20 stops right after
# start and requests from 8 processes at once, against the real exe in a Wine prefix of
# its own (build/<preset>/storm-prefix), for both architectures.
#
#   scripts/storm.sh [--arch x64|x86] [--short]
#
# --short runs the form that `ctest -L e2e` runs. Each scenario prints one line; the
# exit code is non-zero on any violation.
set -euo pipefail
cd "$(dirname "$0")/.."

arches=(x64 x86)
form=--full
while [ $# -gt 0 ]; do
  case "$1" in
    --arch)
      [[ ${2:-} == x64 || ${2:-} == x86 ]] || { echo "--arch wants x64 or x86" >&2; exit 2; }
      arches=("$2")
      shift 2
      ;;
    --short) form=--short; shift ;;
    *) echo "usage: $0 [--arch x64|x86] [--short]" >&2; exit 2 ;;
  esac
done

failed=0
for arch in "${arches[@]}"; do
  preset=mingw-$arch
  printf '\n=== storm %s (%s)\n' "$form" "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target Quiventhalmor quiv_storm_client
  started=$SECONDS
  QUIV_EXE="build/$preset/Quiventhalmor.exe" \
    QUIV_STORM_CLIENT="build/$preset/tests/storm/StormClient.exe" \
    QUIV_STORM_WORK="$PWD/build/$preset/storm-prefix" \
    bash tests/storm/run-storm.sh "$form" || failed=$((failed + 1))
  echo "=== $preset: $((SECONDS - started)) s"
done
[ "$failed" -eq 0 ]
