#!/usr/bin/env bash
# Prints the one line that ends an end-to-end stage: how many Wine process starts Wine's
# loader failed and the scripts made again, in all and per test, from the files that
# wine_launch left in the tests' folders (one line a start made again). Only the folders of
# this stage count: those written since the stage's mark (e2e.prefix sets it).
#
#   start-failures.sh [--bound N] E2E-BUILD-FOLDER...
#   start-failures.sh --list E2E-BUILD-FOLDER...    one "PRESET TEST COUNT" line a test
#
# It fails when the restarts exceed the bound: a Wine that fails more starts than before
# must show, not hide behind the restarts. Ten by default: on this machine the loader failed
# about one start in a stage of both builds (some 3000 starts), and a stage with ten times
# as many failures has met a Wine, or a machine, that is no longer the one measured.
set -euo pipefail

bound=${QUIV_WINE_RESTART_BOUND:-10}
list=""
case "${1:-}" in
  --bound) bound=$2; shift 2 ;;
  --list) list=1; shift ;;
esac

total=0
per_test=()
for dir in "$@"; do
  # build/mingw-x64/tests/e2e: the preset's name
  build=$(basename "$(dirname "$(dirname "$dir")")")
  since=()
  [ ! -f "$dir/stage-started" ] || since=(-newer "$dir/stage-started")
  while IFS= read -r file; do
    count=$(wc -l <"$file")
    [ "$count" -gt 0 ] || continue
    total=$((total + count))
    per_test+=("$build e2e.$(basename "$(dirname "$file")") $count")
  done < <(find "$dir" -mindepth 2 -maxdepth 2 -name '*.wine-restarts.log' "${since[@]}" | sort)
done

if [ -n "$list" ]; then
  [ "$total" -eq 0 ] || printf '%s\n' "${per_test[@]}"
  exit 0
fi
if [ "$total" -eq 0 ]; then
  echo "Wine start failures: 0"
else
  details=$(printf '%s, ' "${per_test[@]}")
  echo "Wine start failures: $total (${details%, }); the loader's lines are in those tests' *.wine-restarts.log"
fi
if [ "$total" -gt "$bound" ]; then
  echo "start-failures: $total starts made again, more than the bound of $bound" >&2
  exit 1
fi
