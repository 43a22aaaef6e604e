#!/usr/bin/env bash
# One storm against the real exe in a Wine prefix of its own: makes the prefix, registers
# the service, runs the storm client, and leaves no process behind, pass or fail.
#
#   run-storm.sh --short | --full
#
# From the environment: QUIV_EXE and QUIV_STORM_CLIENT (the two programs) and
# QUIV_STORM_WORK (the prefix's folder; the logs go beside it).
set -euo pipefail

: "${QUIV_EXE:?}" "${QUIV_STORM_CLIENT:?}" "${QUIV_STORM_WORK:?}"

case "${1:-}" in
  --short) counts=(--cycles 10 --pairs 20 --quick-stops 1 --clients 4 --requests 25) ;;
  --full) counts=(--cycles 100 --pairs 200 --quick-stops 20 --clients 8 --requests 100) ;;
  *)
    echo "usage: $0 --short | --full" >&2
    exit 2
    ;;
esac

export WINEPREFIX="$QUIV_STORM_WORK"
# shellcheck source=wine-session.sh
source "$(dirname "$0")/wine-session.sh"
trap end_session EXIT
trap 'exit 130' INT TERM

started=$SECONDS
for tool in wine wineserver wineboot; do
  command -v "$tool" >/dev/null || {
    log "FAIL $tool is missing; scripts/install-deps.sh installs it"
    exit 1
  }
done

log "prefix $WINEPREFIX"
make_prefix
start_session
exe=$(place_program "$QUIV_EXE" "Program Files/Quiventhalmor")
client=$(place_program "$QUIV_STORM_CLIENT" "storm")
wine "$exe" /install /silent </dev/null || {
  log "FAIL $exe /install /silent ended with $?; see $SESSION_LOG"
  exit 1
}
log "installed $exe; storm: ${counts[*]} (TZ=$TZ)"

report="$WINEPREFIX.storm.log"
status=0
w "$client" "${counts[@]}" </dev/null | tee "$report" || status=$?

# The service must also have left the event log alone: any entry is an error it met.
entries=$(grep -c ':err:eventlog:' "$SESSION_LOG" || true)
if [ "$entries" -ne 0 ]; then
  log "FAIL $entries event-log entries; see $SESSION_LOG"
  grep ':err:eventlog:' "$SESSION_LOG" | head -5
  status=1
fi

ok=$(grep -c '^scenario=.* result=ok$' "$report" || true)
bad=$(grep -c '^scenario=.* result=FAIL$' "$report" || true)
log "storm done in $((SECONDS - started)) s; report $report, session log $SESSION_LOG"
echo "$ok passed, $bad failed"
[ "$status" -eq 0 ] && [ "$bad" -eq 0 ] && [ "$ok" -gt 0 ]
