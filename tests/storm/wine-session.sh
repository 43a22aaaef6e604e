# A Wine prefix and one session in it, for the storm and the cost benchmark; sourced,
# never run on its own. The caller sets WINEPREFIX first, to a folder of its own.
#
# The session's first process writes to a file, never to a pipe: services.exe and every
# service inherit its output and would hold the pipe open for good. The server is kept
# alive between commands, else Wine ends the services a few seconds after the last
# ordinary process.

: "${WINEPREFIX:?}"
export WINEARCH=win64
# No prompt to install Mono or Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
# A zone that is neither UTC nor a whole number of hours from it: an exe that took UTC
# for local time would write the wrong hour. Spelt so that it needs no zone database.
export TZ="${QUIV_STORM_TZ:-QSZ-5:30}"
unset DISPLAY

SESSION_LOG="$WINEPREFIX.session.log"
# What the session passes on to services.exe and the services: the status reports and
# the event-log entries, with the process id in front of each line.
SESSION_DEBUG="${QUIV_SESSION_DEBUG:--all,+pid,err+eventlog,fixme+advapi,trace+service}"

log() { printf "%s %s\n" "$(date -u +%T)" "$*"; }

# Linux pids of the processes of this prefix.
prefix_pids() {
  local dir env
  for dir in /proc/[0-9]*; do
    env=$(tr "\\0" "\\n" 2>/dev/null <"$dir/environ") || continue
    [[ $'\n'$env$'\n' == *$'\n'"WINEPREFIX=$WINEPREFIX"$'\n'* ]] && echo "${dir#/proc/}"
  done
  return 0
}

# Linux pid of the prefix's process whose command line names that program (first found).
program_pid() {  # file-name
  local pid
  for pid in $(prefix_pids); do
    if tr "\\0" " " 2>/dev/null <"/proc/$pid/cmdline" | grep -qiF "$1"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

end_session() {
  wineserver -k >/dev/null 2>&1 || true
  local limit=$((SECONDS + 15)) left
  while [ -n "$(prefix_pids)" ] && [ $SECONDS -lt $limit ]; do sleep 0.2; done
  left=$(prefix_pids)
  # shellcheck disable=SC2086 # one pid a word
  [ -z "$left" ] || kill -9 $left 2>/dev/null || true
}

# A new prefix each run: one left from an older Wine, or made before wine32 was there,
# could not run the x86 programs.
make_prefix() {
  end_session
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i </dev/null >"$WINEPREFIX.wineboot.log" 2>&1 || {
    log "FAIL wineboot -i failed; see $WINEPREFIX.wineboot.log"
    return 1
  }
  # Its last registry writes land only when the session is over.
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || {
    log "FAIL wineboot made no registry; see $WINEPREFIX.wineboot.log"
    return 1
  }
}

start_session() {
  wineserver -p </dev/null >/dev/null 2>&1
  WINEDEBUG="$SESSION_DEBUG" wine cmd /c exit </dev/null >"$SESSION_LOG" 2>&1 || {
    log "FAIL the session's first process failed; see $SESSION_LOG"
    return 1
  }
}

# Copies a program into the prefix, so that a rebuild meanwhile cannot touch the run,
# and gives its Windows path.
place_program() {  # linux-path folder-below-C:  (e.g. "Program Files/Quiventhalmor")
  mkdir -p "$WINEPREFIX/drive_c/$2"
  cp "$1" "$WINEPREFIX/drive_c/$2/"
  echo "C:\\${2//\//\\}\\$(basename "$1")"
}

# Wine's programs end their lines with CR LF.
w() { wine "$@" | tr -d '\r'; }
