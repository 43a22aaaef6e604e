#!/usr/bin/env bash
# Registering and removing the service with the exe's switches: what the service
# control manager's key holds afterwards, and how each switch list ends.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

make_prefix
place_exe
start_session

# Switches the exe does not take make it run as a service. Wine's dispatcher then opens the
# control pipe that ServiceCurrent numbers, the one of the service services.exe started last,
# and waits ten seconds for a start that does not come; a number without a pipe makes it give
# up at once. services.exe writes the number at every start, and the session's own services
# may still be starting (RpcSs starts when a client first needs it), so it is set again
# before each such run.
no_control_pipe() {
  w reg add 'HKLM\System\CurrentControlSet\Control\ServiceCurrent' /ve /t REG_DWORD /d 4242 /f \
    >/dev/null
}

log "/install /silent registers the service as it must be"
rc=0
wine_launch "$QUIV_EXE" /install /silent >"$QUIV_E2E_WORK/install.out" 2>&1 || rc=$?
expect_eq "/install /silent ends with" "$rc" 0
exe_path=$(w winepath -w "$QUIV_EXE")
while IFS='|' read -r name want; do
  expect_eq "service key: $name" "$(reg_value "$SERVICE_KEY" "$name" 64)" "$want"
done <<EOF
DisplayName|REG_SZ QuiventhalmorService
Type|REG_DWORD 0x10
Start|REG_DWORD 0x2
ErrorControl|REG_DWORD 0x1
ImagePath|REG_SZ "$exe_path"
ObjectName|REG_SZ LocalSystem
Group|REG_SZ
DependOnService|absent
EOF
expect_match "sc query knows it, stopped" "$(w sc query "$SERVICE")" "STATE +: 1 +STOPPED"
expect_match "sc query: never started since Windows started" "$(w sc query "$SERVICE")" \
  "WIN32_EXIT_CODE +: 1077 "
rc=0
said=$(wine_launch "$QUIV_EXE" /status </dev/null 2>>"$WINE_STDERR" | tr -d '\r') || rc=$?
expect_eq "/status right after /install ends with" "$rc" 2
expect_eq "/status right after /install: its verdict" "$(tail -n 1 <<<"$said")" \
  "Verdict: not in effect: the service has not been started since Windows started (exit code 2)."

log "switch lists, in order, each starting where the one before ended"
# arguments | exit code | registered afterwards
while IFS='|' read -r args want_rc want_registered; do
  read -r -a argv <<<"$args"
  no_control_pipe
  rc=0
  wine_launch "$QUIV_EXE" "${argv[@]}" >>"$QUIV_E2E_WORK/switches.out" 2>&1 || rc=$?
  expect_eq "[$args] ends with" "$rc" "$want_rc"
  expect_eq "[$args] registered afterwards" "$(registered)" "$want_registered"
done <<'EOF'
/install /silent|1|yes
-UnInstall -SILENT|0|no
/uninstall /silent|1|no
/Uninstall /INSTALL /silent|0|yes
-uninstall -install -silent|1|yes
/uninstall|0|no
-INSTALL|0|yes
/uninstall /silent /install|1|yes
/silent /uninstall|0|no
install /silent|0|no
/installer /silent|0|no
--install /silent|0|no
/silent|0|no
EOF

log "a switch with a zero-width or bidi character in it is no switch: an unknown argument"
# Built from their bytes, so that no such character stands raw in this file. Wine takes the
# arguments in the locale's character set.
rlo=$(printf '\xe2\x80\xae')   # U+202E RIGHT-TO-LEFT OVERRIDE
zwsp=$(printf '\xe2\x80\x8b')  # U+200B ZERO WIDTH SPACE
for args in "/stat${rlo}us /json" "/inst${rlo}all /silent" "/in${zwsp}stall /silent"; do
  read -r -a argv <<<"$args"
  no_control_pipe
  rc=0
  LC_ALL=C.UTF-8 wine_launch "$QUIV_EXE" "${argv[@]}" >"$QUIV_E2E_WORK/unknown.out" 2>>"$WINE_STDERR" || rc=$?
  # /status would end with 2 (not registered) and print its report; /install would register.
  expect_eq "[$args] ends with" "$rc" 0
  expect_eq "[$args] prints nothing" "$(cat "$QUIV_E2E_WORK/unknown.out")" ""
  expect_eq "[$args] registered afterwards" "$(registered)" no
done

log "/uninstall /silent removes it"
wine_launch "$QUIV_EXE" /install /silent >/dev/null 2>>"$WINE_STDERR" || true
rc=0
wine_launch "$QUIV_EXE" /uninstall /silent >>"$QUIV_E2E_WORK/switches.out" 2>&1 || rc=$?
expect_eq "/uninstall /silent ends with" "$rc" 0
expect_eq "the service key is gone" "$(registered)" no
sc_rc=0
w sc query "$SERVICE" >/dev/null 2>>"$WINE_STDERR" || sc_rc=$?
expect_eq "sc query no longer finds it (exit code)" "$sc_rc" 1

finish
