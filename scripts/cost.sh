#!/usr/bin/env bash
# Cost against the floor: runs Quiventhalmor.exe and the reference service (the floor of
# the same work, bench/wine/ReferenceService.cpp) side by side as real services in one
# Wine session and prints what each costs, as ratios service/floor and as figures, with
# the targets beside them. Nothing is asserted: the exit code says only whether the
# measurement could be made. The figures also go into bench/wine/FIGURES.md.
#
#   scripts/cost.sh [--arch x64|x86] [--window SECONDS] [--no-figures-file]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

arch=x64
window=180
figures_file=bench/wine/FIGURES.md
while [ $# -gt 0 ]; do
  case "$1" in
    --arch)
      [[ ${2:-} == x64 || ${2:-} == x86 ]] || { echo "--arch wants x64 or x86" >&2; exit 2; }
      arch=$2
      shift 2
      ;;
    --window)
      [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "--window wants whole seconds" >&2; exit 2; }
      window=$2
      shift 2
      ;;
    --no-figures-file) figures_file=""; shift ;;
    *) echo "usage: $0 [--arch x64|x86] [--window SECONDS] [--no-figures-file]" >&2; exit 2 ;;
  esac
done

preset=mingw-$arch
started=$SECONDS
echo "=== building $preset and the native callgrind probe"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target Quiventhalmor quiv_reference_service quiv_cost_probe
cmake --preset native >/dev/null
cmake --build --preset native --target quiv_callgrind_probe

# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
wine_env "$root/build/$preset/cost-prefix"
wine_test_zone
SESSION_LOG="$WINEPREFIX.session.log"
# Quiet: the session log would otherwise grow with every status report.
SESSION_DEBUG="-all,+pid,err+eventlog,fixme+advapi"
trap 'wine_session_stop || true' EXIT
trap 'exit 130' INT TERM

FLOOR=QuiventhalmorFloor

log "prefix $WINEPREFIX"
wine_prefix_new
wine_session_start
exe=$(wine_place_program "build/$preset/Quiventhalmor.exe")
floor=$(wine_place "build/$preset/bench/wine/ReferenceService.exe" "Program Files/QuiventhalmorFloor")
probe=$(wine_place "build/$preset/bench/wine/CostProbe.exe" "cost")
wine_launch "$exe" /install /silent </dev/null
w sc create "$FLOOR" binpath= "\"$floor\"" type= own start= demand </dev/null >/dev/null

run_probe() {
  local out
  out=$(w "$probe" "$@" </dev/null) || { log "FAIL CostProbe $*: $out"; exit 1; }
  echo "$out"
}
# CPU time of a Linux process in nanoseconds, all its threads: the scheduler's own sum,
# far finer than the 10 ms ticks of /proc/PID/stat (used where schedstat is missing).
cpu_ns() {
  if compgen -G "/proc/$1/task/*/schedstat" >/dev/null; then
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'
  else
    sed 's/^.*) //' "/proc/$1/stat" |
      awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f", ($12 + $13) * 1e9 / hz }'
  fi
}
hwm_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

log "starting both services"
service_start=$(run_probe start "$SERVICE" --hours)
floor_start=$(run_probe start "$FLOOR")
to_hours=$(field "$service_start" start_to_hours_ms)
# Past the first update of both, so the window holds only the steady state.
sleep 2
service_pid=$(wine_pid Quiventhalmor.exe) || { log "FAIL no Linux process of the service"; exit 1; }
floor_pid=$(wine_pid ReferenceService.exe) || { log "FAIL no Linux process of the floor"; exit 1; }
service_cpu0=$(cpu_ns "$service_pid")
floor_cpu0=$(cpu_ns "$floor_pid")
log "measuring $window s (Linux pids $service_pid and $floor_pid)"
sleep "$window"
service_cpu=$(awk -v a="$(cpu_ns "$service_pid")" -v b="$service_cpu0" 'BEGIN { printf "%.0f", a - b }')
floor_cpu=$(awk -v a="$(cpu_ns "$floor_pid")" -v b="$floor_cpu0" 'BEGIN { printf "%.0f", a - b }')
service_hwm=$(hwm_kib "$service_pid")
floor_hwm=$(hwm_kib "$floor_pid")
run_probe stop "$SERVICE" >/dev/null
run_probe stop "$FLOOR" >/dev/null

log "stop latency, 20 runs each"
service_stops=$(run_probe stop-latency "$SERVICE" 20)
floor_stops=$(run_probe stop-latency "$FLOOR" 20)
wine_session_stop || true

log "instructions under callgrind (simulated Windows)"
# Total instructions of one probe run; start-up cancels in the difference of two runs.
instructions() {  # mode count
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    build/native/bench/callgrind/quiv_callgrind_probe "$1" "$2" >/dev/null 2>&1
  sed -n 's/^summary: //p' "$out"
  rm -f "$out"
}
per_unit() {  # mode n
  local a b
  a=$(instructions "$1" "$2")
  b=$(instructions "$1" $(($2 * 2)))
  awk -v a="$a" -v b="$b" -v n="$2" 'BEGIN { printf "%.0f", (b - a) / n }'
}
if command -v valgrind >/dev/null; then
  per_update=$(per_unit updates 10000)
  per_pass=$(per_unit passes 60000)
  # 600 passes make a simulated minute, so each pass carries 1/600 of an update.
  per_bare_pass=$(awk -v p="$per_pass" -v u="$per_update" 'BEGIN { printf "%.0f", p - u / 600 }')
  per_check=$(per_unit checks 2000)
else
  per_update="n/a (no valgrind)" per_pass="n/a" per_bare_pass="n/a" per_check="n/a"
fi

exe_size=$(stat -c %s "build/$preset/Quiventhalmor.exe")
floor_size=$(stat -c %s "build/$preset/bench/wine/ReferenceService.exe")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }
secs() { awk -v t="$1" 'BEGIN { printf "%.3f", t / 1e9 }'; }
size_target=$([ "$arch" = x64 ] && echo "< 512 KiB (524288)" || echo "(none for x86)")
when=$(date -u '+%Y-%m-%d %H:%M UTC')
wine_version=$(wine --version)

# One row a line, tab between the cells: figure, service, floor, service/floor, target.
t=$'\t'
rows=$(
  cat <<EOR
CPU seconds in ${window} s (all threads, /proc/PID/task/*/schedstat)$t$(secs "$service_cpu")$t$(secs "$floor_cpu")$t$(ratio "$service_cpu" "$floor_cpu")${t}ratio <= 1.10
peak memory, VmHWM (KiB)$t$service_hwm$t$floor_hwm$t$(ratio "$service_hwm" "$floor_hwm")${t}ratio <= 1.10
stop to STOPPED, median of 20 (ms)$t$(field "$service_stops" stop_median_ms)$t$(field "$floor_stops" stop_median_ms)$t-${t}service < 150
stop to STOPPED, worst of 20 (ms)$t$(field "$service_stops" stop_worst_ms)$t$(field "$floor_stops" stop_worst_ms)$t-$t-
StartService to RUNNING (ms)$t$(field "$service_start" start_to_running_ms)$t$(field "$floor_start" start_to_running_ms)$t-$t-
StartService to both values written (ms)$t$to_hours$t-$t-$t-
exe size (bytes)$t$exe_size$t$floor_size$t-$t$size_target
instructions per steady update (callgrind, simulated)$t$per_update$t-$t-$t-
instructions per pass, with 1/600 of an update (callgrind, simulated)$t$per_pass$t-$t-$t-
instructions per pass without the update (callgrind, simulated)$t$per_bare_pass$t-$t-$t-
instructions per policy check, in every update (callgrind, simulated)$t$per_check$t-$t-$t-
EOR
)
table=$(
  echo "| figure | service | floor | service/floor | target |"
  echo "| --- | ---: | ---: | ---: | --- |"
  awk -F'\t' '{ printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }' <<<"$rows"
)

echo
echo "Cost against the floor: $arch, $wine_version, $when"
printf 'figure\tservice\tfloor\tservice/floor\ttarget\n%s\n' "$rows" | column -t -s "$t"
echo
echo "stop times, service: $(field "$service_stops" stop_all_ms)"
echo "stop times, floor:   $(field "$floor_stops" stop_all_ms)"

if [ -n "$figures_file" ]; then
  section=$(
    cat <<EOF
<!-- cost:$arch -->
## $arch

$when, $wine_version, \`scripts/cost.sh --arch $arch --window $window\` ($((SECONDS - started)) s).

$table
<!-- /cost:$arch -->
EOF
  )
  [ -f "$figures_file" ] || cat >"$figures_file" <<'EOF'
# Cost against the floor

What Quiventhalmor.exe costs beside a reference service that does only the floor of the
same work (bench/wine/ReferenceService.cpp: per pass one GetLocalTime, Sleep(100) and one
PeekMessageW; once a minute RegCreateKeyExW, two existence queries, two 4-byte reads,
RegCloseKey), both running at once as real services in one Wine session. Written by
`scripts/cost.sh` (x64; `--arch x86` for the other section); the figures are measured,
never asserted. CPU and memory are those of the Linux processes that Wine runs the two
programs in; the work that the Wine server does for them is in neither. Instructions are
counted by callgrind on the simulated Windows, as the difference of runs with N and 2N.

<!-- cost:x64 -->
<!-- /cost:x64 -->

<!-- cost:x86 -->
<!-- /cost:x86 -->
EOF
  new=$(mktemp)
  SECTION="$section" awk -v arch="$arch" '
    $0 == "<!-- cost:" arch " -->" { print ENVIRON["SECTION"]; skip = 1; next }
    skip && $0 == "<!-- /cost:" arch " -->" { skip = 0; next }
    !skip { print }
  ' "$figures_file" >"$new"
  mv "$new" "$figures_file"
  echo "written to $figures_file"
fi
log "cost run done in $((SECONDS - started)) s"
