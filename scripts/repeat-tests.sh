#!/usr/bin/env bash
# Runs one stage of scripts/test-all.sh N times, as test-all runs it, and prints per test how
# often it failed and, for the Wine tests, how many starts Wine failed and were made again:
# a measure of how flaky the suite is on this machine (pinned: `taskset -c 0,1 ...`).
#
#   scripts/repeat-tests.sh N [e2e|unit|pester|all]     (e2e if not given)
#
# The builds are made once first; each run's output is kept in build/repeat-tests/, and the
# folder of each Wine test that failed (its logs, without its prefix) in
# build/repeat-tests/<stage>-<run>/<build>/, before the next run empties it. It ends with
# status 1 when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/stages.sh
source scripts/lib/stages.sh

usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }
runs=${1:-}
stage=${2:-e2e}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { usage >&2; exit 2; }
case "$stage" in e2e | unit | pester | all) ;; *) usage >&2; exit 2 ;; esac
stages=("$stage")
[ "$stage" != all ] || stages=(unit e2e pester)

# As many tests at once as test-all runs.
jobs=$(nproc)
out=build/repeat-tests
rm -rf "$out"
mkdir -p "$out"

# What the stages need and test-all builds before them, once.
for s in "${stages[@]}"; do
  case "$s" in
    e2e) stage_windows_builds >"$out/builds.log" 2>&1 || { echo "repeat-tests: the Windows builds failed; see $out/builds.log" >&2; exit 1; } ;;
  esac
done

# Copies a failed Wine test's folder, all but its prefix, out of the way of the next run.
keep_failed_folder() {  # run build test
  local dir="build/$2/tests/e2e/${3#e2e.}" dest
  [ -d "$dir" ] || return 0
  dest="$out/$s-$1/$2/${3#e2e.}"
  mkdir -p "$dest"
  find "$dir" -mindepth 1 -maxdepth 1 ! -name prefix -exec cp -r {} "$dest/" \;
}

declare -A failures=() restarts=()
failed_runs=0
for ((run = 1; run <= runs; run++)); do
  for s in "${stages[@]}"; do
    log="$out/$s-$run.log"
    started=$SECONDS
    rc=0
    named=$(printf '%s\n' "${failures[@]}" | awk '{ s += $1 } END { print s + 0 }')
    "stage_$s" "$jobs" >"$log" 2>&1 || rc=$?
    # Pester's own exit code 77 is a skip, not a failure.
    [ "$s" != pester ] || [ "$rc" -ne 77 ] || rc=0
    # ctest's list of failed tests; in the e2e stage the x86 log follows x64's, so each
    # list is named by the preset whose ctest printed the "Test project" line above it.
    while read -r name; do
      failures[$name]=$((${failures[$name]:-0} + 1))
      # shellcheck disable=SC2086 # "build test", two words
      [ "$s" != e2e ] || keep_failed_folder "$run" $name
    done < <(awk '/^Test project /{ n = split($3, p, "/"); build = p[n] }
      /^The following tests FAILED:/ { listing = 1; next }
      listing && /^[ \t]+[0-9]+ - / { print build " " $3; next }
      { listing = 0 }' "$log")
    if [ "$s" == e2e ]; then
      while read -r build name count; do
        restarts["$build $name"]=$((${restarts["$build $name"]:-0} + count))
      done < <(bash tests/e2e/start-failures.sh --list build/mingw-x64/tests/e2e build/mingw-x86/tests/e2e)
      grep -h '^Wine start failures:' "$log" | sed "s/^/  run $run: /"
    fi
    if [ "$s" == pester ]; then
      while read -r name; do failures["pester $name"]=$((${failures["pester $name"]:-0} + 1)); done < <(
        sed -n 's/^ *\[-\] \(.*\) [0-9.]*m\{0,1\}s.*$/\1/p' "$log")
    fi
    if [ "$rc" -ne 0 ]; then
      failed_runs=$((failed_runs + 1))
      # A failure that no test's name explains: a build, a bound, a hang of the stage.
      [ "$(printf '%s\n' "${failures[@]}" | awk '{ s += $1 } END { print s + 0 }')" -gt "$named" ] ||
        failures["$s (the stage itself)"]=$((${failures["$s (the stage itself)"]:-0} + 1))
    fi
    echo "run $run, $s: $([ "$rc" -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s (load $(cut -d' ' -f1-3 /proc/loadavg)); $log"
  done
done

printf '\n%s runs of %s, %s failed\n' "$runs" "$stage" "$failed_runs"
{
  for name in "${!failures[@]}" "${!restarts[@]}"; do echo "$name"; done
} | sort -u | while IFS= read -r name; do
  printf '  %-40s failed %s of %s runs, %s starts made again\n' "$name" "${failures[$name]:-0}" "$runs" \
    "${restarts[$name]:-0}"
done
total=0
for name in "${!restarts[@]}"; do total=$((total + restarts[$name])); done
echo "Wine start failures in all runs: $total"
[ "$failed_runs" -eq 0 ]
