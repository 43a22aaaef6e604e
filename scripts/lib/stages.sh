# shellcheck shell=bash
# The test stages that scripts/test-all.sh runs and scripts/repeat-tests.sh repeats, each
# as test-all runs it; sourced from the root of the tree, never run. Each function returns
# non-zero when its stage failed, and leaves what its ctest printed where the caller reads it.
# Each step's failure is returned by hand: a caller that runs a stage in a condition (`||`)
# turns `set -e` off inside it.
#
#   stage_unit JOBS              the unit tests built and run plain, under ASan+UBSan, TSan
#   stage_windows_builds         both Windows builds
#   stage_e2e JOBS               the end-to-end tests of both Windows builds at once, ending
#                                with the line "Wine start failures: ..."
#   stage_pester                 the PowerShell tests (status 77: skipped, with the reason)
# JOBS is how many tests run at once in one build.

# The two Windows builds, in the order their e2e output is shown.
WINDOWS_PRESETS=(mingw-x64 mingw-x86)
UNIT_PRESETS=(native asan tsan)

stage_unit() {  # jobs
  local preset
  for preset in "${UNIT_PRESETS[@]}"; do
    printf '\n=== %s (at %d s)\n' "unit tests: $preset" "$SECONDS"
    cmake --preset "$preset" >/dev/null || return 1
    cmake --build --preset "$preset" || return 1
    ctest --preset "$preset" -L unit -j "$1" || return 1
  done
}

stage_windows_builds() {
  local preset
  for preset in "${WINDOWS_PRESETS[@]}"; do
    printf '\n=== %s (at %d s)\n' "Windows build: $preset" "$SECONDS"
    cmake --preset "$preset" >/dev/null || return 1
    cmake --build --preset "$preset" || return 1
  done
}

# The template prefix is made anew once a stage (e2e.prefix, in whichever build comes
# first); x86's output follows x64's. The stage's last line counts the starts Wine failed
# in both builds, and fails the stage when they are more than its bound.
stage_e2e() {  # jobs
  local template=build/wine-template x86_log=build/mingw-x86/test-all-e2e.log x86 status=0
  local started=$SECONDS
  printf '\n=== %s (at %d s)\n' "end-to-end tests under Wine, both builds at once" "$SECONDS"
  rm -rf "$template" "$template.stamp"
  ctest --preset mingw-x86 -L 'e2e|layering' -j "$1" >"$x86_log" 2>&1 &
  x86=$!
  ctest --preset mingw-x64 -L 'e2e|layering' -j "$1" || status=1
  wait "$x86" || status=1
  cat "$x86_log"
  [ "$status" -eq 0 ] || printf '\ntest-all: end-to-end tests failed (x86 log: %s)\n' "$x86_log" >&2
  echo "end-to-end stage: $((SECONDS - started)) s"
  bash tests/e2e/start-failures.sh build/mingw-x64/tests/e2e build/mingw-x86/tests/e2e || status=1
  return "$status"
}

stage_pester() { bash scripts/test-powershell.sh; }
