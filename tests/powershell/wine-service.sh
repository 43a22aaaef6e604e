#!/usr/bin/env bash
# The Wine side of the PowerShell tests' end-to-end case, in the vocabulary of
# scripts/lib/wine.sh: `start PREFIX EXE` makes the prefix (a copy of PREFIX_TEMPLATE when
# set), starts its session, places the exe under C:\Program Files\Quiventhalmor, registers
# and starts the service, and waits until /status says it is in effect; `run PREFIX ARGS...`
# is `wine ARGS...` in that prefix, its zone and its quiet; `stop PREFIX` ends the session.
set -euo pipefail
# shellcheck source=scripts/lib/wine.sh
source "$(dirname "$0")/../../scripts/lib/wine.sh"

action=${1:?start or stop}
wine_env "${2:?the prefix}"
wine_test_zone
SESSION_LOG="$WINEPREFIX.session.log"

case "$action" in
  start)
    exe=${3:?the exe}
    wine_need_tools wine wineserver || die "the tools of the end-to-end case"
    make_prefix
    start_session
    path=$(wine_place "$exe" "Program Files/Quiventhalmor")
    wine_launch "$path" /install /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || die "$path /install /silent failed"
    sc_start "$SERVICE" >/dev/null || die "sc start $SERVICE failed"
    poll 60 service_is RUNNING || die "the service did not reach RUNNING"
    # Running is not yet in effect: the service writes the hours within its first seconds.
    poll 30 wine_launch "$path" /status /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || die "/status never gave 0"
    ok "the service runs from $path"
    finish
    ;;
  run)
    shift 2
    wine_launch "$@"
    ;;
  stop) stop_session ;;
  *) die "unknown action $action" ;;
esac
