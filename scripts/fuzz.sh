#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`), replays their committed corpora as ctest
# tests, then fuzzes each target from its corpus.
#   scripts/fuzz.sh --short   about 45 s a target, the targets at once, fixed seeds: for CI
#   scripts/fuzz.sh           FUZZ_SECONDS a target (default 1800), by hand; FUZZ_SEED picks
#                             the seed, and the work corpus of an earlier run is kept
# New inputs land in build/fuzz/fuzzing/corpus-<target>; a failing input is written to
# build/fuzz/fuzzing/artifacts/ and ends the script with 1.
#
# Each target is one libFuzzer process with leak detection on: every input starts a new
# simulated world, and Reset joins the old world's threads and frees it, so an input that
# leaks is reported as one.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-1800}
seed=${FUZZ_SEED:-$RANDOM}
short=0
case "${1:-}" in
  --short) short=1 seconds=45 seed=1 ;;
  "") ;;
  *) echo "usage: $0 [--short]" >&2; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

out=build/fuzz/fuzzing
mkdir -p "$out"
# One target's fuzzing; its summary is its last line.
fuzz_target() {  # target
  local target=$1 work=$out/corpus-$1 dict=() start=$SECONDS runs line log elapsed
  # A short run must not depend on what an earlier run left behind.
  [ $short = 1 ] && rm -rf "$work"
  mkdir -p "$work" "$out/artifacts"
  [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
  log=$out/$target.log
  if ! "build/fuzz/fuzz/quiv_fuzz_$target" -seed="$seed" -max_total_time="$seconds" \
      -timeout=10 -detect_leaks=1 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$out/artifacts/$target-" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $target failed (seed $seed); see $log and $out/artifacts/"
    return 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
  elapsed=$((SECONDS - start))
  [ "$elapsed" -gt 0 ] || elapsed=1
  echo "fuzz: $target: $runs inputs in $elapsed s ($((runs / elapsed))/s), seed $seed;" \
    "peak memory: ${line##*rss: }"
}

# The targets side by side, each a process of its own on a core of its own: the run takes
# as long as one target's, not four. Each one's report is printed once all have ended.
targets=(cmdline registry json report)
pids=()
for target in "${targets[@]}"; do
  fuzz_target "$target" >"$out/$target.report" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$out/${targets[$i]}.report"
done

if [ $status = 0 ] && [ $short = 0 ]; then
  echo "fuzz: to keep what was found, minimize it into the committed corpus:"
  echo "  build/fuzz/fuzz/quiv_fuzz_<target> -merge=1 fuzz/corpus/<target> $out/corpus-<target>"
fi
exit $status
