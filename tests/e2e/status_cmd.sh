#!/usr/bin/env bash
# The shipped command script packaging/intune/Status-Quiventhalmor.cmd under Wine's cmd: it
# prints the report and ends with its exit code, which a calling script reads as
# %errorlevel%; it finds the exe in the 64-bit Program Files folder, else in Program Files
# (x86), and ends with 1 when there is none.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

recipe="$(dirname "$0")/../../packaging/intune/Status-Quiventhalmor.cmd"
[ -f "$recipe" ] || die "no $recipe"
# The report goes to the recipe's own standard output: a file it wrote in %TEMP% could be
# made first and rewritten by any user there (C:\Windows\Temp, for SYSTEM).
# Only into NUL: what a file would hold, another user of the folder could rewrite.
expect_eq "the recipe redirects nothing into a file" \
  "$(grep -viE '^rem( |$)' "$recipe" | sed -E 's/2?\^?>nul\b//gI' | grep -cE '>|%TEMP%|%TMP%' || true)" 0

make_prefix
# No place_exe: this test places the exe itself, case by case.
start_session

cp "$recipe" "$WINEPREFIX/drive_c/Status-Quiventhalmor.cmd"
# The caller starts it in a cmd of its own, as a deployment tool does. (A `call` of it would
# do on Windows: "If /b is specified, the ERRORLEVEL environment variable is set to that
# number" (Microsoft, exit); Wine 8's cmd gives 1 after a `call` for every N but 0.)
printf '%s\r\n' '@echo off' 'cmd /c C:\Status-Quiventhalmor.cmd' 'echo errorlevel: %errorlevel%' \
  >"$WINEPREFIX/drive_c/caller.cmd"

# Runs the recipe twice: called from a command script (what it prints, then the caller's
# %errorlevel%) and as cmd's own command (cmd's exit code).
run_recipe() {  # what wanted-code last-line [report-line]
  local out rc=0
  out=$(wine_launch cmd /c 'C:\caller.cmd' </dev/null 2>>"$WINE_STDERR" | tr -d '\r') || true
  expect_eq "$1: %errorlevel% after the recipe" "$(sed -n 's/^errorlevel: //p' <<<"$out")" "$2"
  expect_eq "$1: the recipe's last line" "$(tail -n 2 <<<"$out" | head -n 1)" "$3"
  if [ -n "${4:-}" ]; then
    if grep -qxF -- "$4" <<<"$out"; then ok "$1: the report"; else not_ok "$1: no [$4] in [$out]"; fi
  fi
  wine_launch cmd /c 'C:\Status-Quiventhalmor.cmd' </dev/null >/dev/null 2>>"$WINE_STDERR" || rc=$?
  expect_eq "$1: cmd's exit code" "$rc" "$2"
}

log "no exe in either Program Files folder"
run_recipe missing 1 "Quiventhalmor.exe is in no Program Files folder (exit code 1)."

log "the exe in Program Files (x86) only, not registered"
x86_exe=$(wine_place "$QUIV_BUILT_EXE" "Program Files (x86)/Quiventhalmor")
run_recipe x86-unregistered 2 "exit code: 2" \
  "Verdict: not in effect: the service is not registered (exit code 2)."
rm -rf "$WINEPREFIX/drive_c/Program Files (x86)/Quiventhalmor"
log "ran $x86_exe"

log "the exe in Program Files, registered and running"
exe=$(wine_place "$QUIV_BUILT_EXE" "Program Files/Quiventhalmor")
wine_launch "$exe" /install /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || die "/install /silent failed"
sc_start "$SERVICE" >/dev/null || die "sc start failed"
poll 60 service_is RUNNING || die "the service did not reach RUNNING"
poll 30 wine_launch "$exe" /status /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || die "/status never gave 0"
run_recipe running 0 "exit code: 0" "Verdict: in effect (exit code 0)."

log "the service stopped"
w sc stop "$SERVICE" >/dev/null || die "sc stop failed"
poll 60 service_is STOPPED || die "the service did not stop"
run_recipe stopped 2 "exit code: 2" "Verdict: not in effect: the service is stopped (exit code 2)."

# The recipe with /install, as a deployment tool runs it on every PC, again and again: its
# exit code and last line (the report's verdict follows the line that says what it did).
install_recipe() {  # what wanted-code wanted-line
  local out rc=0
  out=$(wine_launch cmd /c 'C:\Status-Quiventhalmor.cmd' /install </dev/null 2>>"$WINE_STDERR" | tr -d '\r') || rc=$?
  expect_eq "$1: exit code" "$rc" "$2"
  if grep -qxF -- "$3" <<<"$out"; then ok "$1: the line"; else not_ok "$1: no [$3] in [$out]"; fi
}

log "with /install, twice: registered from this same file is done, and the service is started"
started="QuiventhalmorService is registered from C:\Program Files\Quiventhalmor\Quiventhalmor.exe and started."
install_recipe "registered and stopped" 0 "$started"
poll 60 service_is RUNNING || not_ok "the recipe left the service $(sc_state "$SERVICE")"
install_recipe "registered and running: a second run" 0 "$started"
poll 30 wine_launch "$exe" /status /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || not_ok "/status never gave 0"

log "with /install, a service registered from another file is an error"
w sc stop "$SERVICE" >/dev/null || die "sc stop failed"
poll 60 service_is STOPPED || die "the service did not stop"
wine_launch "$exe" /uninstall /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || die "/uninstall /silent failed"
other=$(wine_place "$QUIV_BUILT_EXE" "Other/Quiventhalmor")
wine_launch "$other" /install /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || die "/install /silent of $other failed"
install_recipe "registered from another file" 1 \
  "QuiventhalmorService is registered from another file: \"C:\Other\Quiventhalmor\Quiventhalmor.exe\" (exit code 1)."
expect_eq "the other file's registration stays" "$(reg_value "$SERVICE_KEY" ImagePath 64)" \
  'REG_SZ "C:\Other\Quiventhalmor\Quiventhalmor.exe"'
expect_eq "and stays stopped" "$(sc_state "$SERVICE")" STOPPED
wine_launch "$other" /uninstall /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || not_ok "/uninstall /silent failed"
finish
