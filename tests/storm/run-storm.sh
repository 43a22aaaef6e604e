#!/usr/bin/env bash
# One storm against the real exe in a Wine prefix of its own: makes the prefix, registers
# the service, runs the storm client, and leaves no process behind, pass or fail.
#
#   run-storm.sh --short | --full
#
# From the environment: QUIV_EXE and QUIV_STORM_CLIENT (the two programs) and
# QUIV_STORM_WORK (the prefix's folder; the logs go beside it); QUIV_STORM_TEMPLATE, if set,
# a finished prefix to copy instead of making one (the end-to-end tests' template).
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

# shellcheck source=scripts/lib/wine.sh
source "$(dirname "$0")/../../scripts/lib/wine.sh"
wine_env "$QUIV_STORM_WORK"
wine_test_zone
SESSION_LOG="$WINEPREFIX.session.log"
trap 'wine_session_stop || true' EXIT
trap 'exit 130' INT TERM

started=$SECONDS
wine_need_tools wine wineserver wineboot || exit 1

log "prefix $WINEPREFIX"
if [ -n "${QUIV_STORM_TEMPLATE:-}" ]; then
  wine_prefix_copy "$QUIV_STORM_TEMPLATE" || exit 1
else
  wine_prefix_new || exit 1
fi
wine_session_start || exit 1
exe=$(wine_place_program "$QUIV_EXE")
client=$(wine_place "$QUIV_STORM_CLIENT" "storm")
wine_launch "$exe" /install /silent </dev/null || {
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
