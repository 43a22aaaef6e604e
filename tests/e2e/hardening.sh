#!/usr/bin/env bash
# What Wine can show of the hardened registration: the Win32 backend reading the file
# security Wine gives every file (and the check passing on it), /install going on when
# Windows cannot take the required privileges (Wine's error 124), another program's event
# source left as it is, and a DLL planted beside the exe not taken for what the exe loads
# after its entry. The refusals by file permissions are in location.sh beside this file:
# Wine makes a file's descriptor from its Unix owner and mode, so a mode shows as one.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_SECREADER:?}" "${QUIV_DLLPROBE:?}" "${QUIV_PLANTED_DLL:?}"

WINE_USER=S-1-5-21-0-0-0-1000
# A folder the prefix's user made, outside the user profiles (which /install refuses whatever
# their permissions): Wine gives it the descriptor every file of the prefix's user has.
FOLDER="Dienste/Downloads"
ROOT="C:\\"

make_prefix
start_session
# Switches the exe does not take make it run as a service; this makes the dispatcher fail
# at once instead of after ten seconds.
w reg add 'HKLM\System\CurrentControlSet\Control\ServiceCurrent' /ve /t REG_DWORD /d 4242 /f \
  >/dev/null

exe=$(wine_place "$QUIV_BUILT_EXE" "$FOLDER")
folder=${exe%\\*}
reader=$(wine_place "$QUIV_SECREADER" tools)

log "the Win32 backend reads Wine's descriptor: the prefix's user owns it, SYSTEM and that user have full access, Everyone reads"
answer=$(w "$reader" "$exe" "$folder" "$ROOT")
for path in "$exe" "$folder" "$ROOT"; do
  line=$(grep -F "path=$path " <<<"$answer" || true)
  expect_match "$path: owner" "$line" " owner=$WINE_USER "
  expect_match "$path: access list" "$line" \
    " dacl=0/0x[0-9a-f]+/0x1f01ff/S-1-5-18,0/0x[0-9a-f]+/0x1f01ff/$WINE_USER,0/0x[0-9a-f]+/0x1200a9/S-1-1-0$"
done
expect_eq "the account that runs /install" "$(sed -n 's/^user=//p' <<<"$answer")" "$WINE_USER"
expect_eq "the check on that descriptor" "$(sed -n 's/^problem=//p' <<<"$answer")" none

log "/install from a folder of the prefix's user registers; the privileges Wine cannot take are a warning"
rc=0
WINEDEBUG=+pid,warn+eventlog,fixme+advapi wine_launch "$exe" /install /silent >"$QUIV_E2E_WORK/install.out" 2>"$QUIV_E2E_WORK/install.err" || rc=$?
expect_eq "/install /silent ends with" "$rc" 0
expect_eq "registered" "$(registered)" yes
expect_eq "ImagePath" "$(reg_value "$SERVICE_KEY" ImagePath 64)" "REG_SZ \"$exe\""
privileges_warning="The service's required privileges could not be set, so it keeps every privilege of its account: Systemfehler.  Code: 124."
expect_eq "its event-log entries (Wine stores the failure actions without a word)" \
  "$(event_entries any "$QUIV_E2E_WORK/install.err")" \
  "Quiventhalmor.exe|2|0|0|$privileges_warning\\r\\n$(system_text 124)"
rc=0
wine_launch "$exe" /uninstall /silent >"$QUIV_E2E_WORK/uninstall.out" 2>&1 || rc=$?
expect_eq "/uninstall /silent ends with" "$rc" 0

log "another program's source of the same name: a copy named Victim.exe leaves it alone"
victim_key="HKLM\\$EVENTLOG_KEY\\Victim.exe"
w reg add "$victim_key" /v EventMessageFile /t REG_EXPAND_SZ /d 'C:\Victim\Victim.exe' /f /reg:64 >/dev/null
w reg add "$victim_key" /v TypesSupported /t REG_DWORD /d 1 /f /reg:64 >/dev/null
mkdir -p "$WINEPREFIX/drive_c/Tools"
cp "$QUIV_BUILT_EXE" "$WINEPREFIX/drive_c/Tools/Victim.exe"
for switch in /install /uninstall; do
  rc=0
  WINEDEBUG=+pid,warn+eventlog,fixme+advapi wine_launch 'C:\Tools\Victim.exe' "$switch" /silent \
    >"$QUIV_E2E_WORK/victim.out" 2>"$QUIV_E2E_WORK/victim${switch#/}.err" || rc=$?
  expect_eq "Victim.exe $switch ends with" "$rc" 0
  expect_eq "after $switch: its EventMessageFile" \
    "$(reg_value "$victim_key" EventMessageFile 64)" 'REG_EXPAND_SZ C:\Victim\Victim.exe'
  expect_eq "after $switch: its TypesSupported" "$(reg_value "$victim_key" TypesSupported 64)" \
    "REG_DWORD 0x1"
  expect_match "after $switch: a warning names the other file" \
    "$(event_entries any "$QUIV_E2E_WORK/victim${switch#/}.err" | grep -F 'Event source' || true)" \
    '^Victim\.exe\|2\|0\|0\|Event source "Victim\.exe" .* it names C:\\Victim\\Victim\.exe$'
done
expect_eq "the service's own source went with /uninstall" \
  "$(reg_key "HKLM\\$EVENTLOG_KEY\\$SERVICE" 64)" absent

log "a DLL planted beside the exe: taken by a program without the first act, not by the exe"
start_display
cp "$QUIV_PLANTED_DLL" "$WINEPREFIX/drive_c/$FOLDER/uxtheme.dll"
probe=$(wine_place "$QUIV_DLLPROBE" "$FOLDER")
planted="${folder//\\/\\\\}\\\\uxtheme.dll"
# Runs a program that shows one box, answers it with Return, and prints the theme
# libraries its own process loaded ("path:kind"), from Wine's loader trace.
theme_libraries() {  # caption program args...
  local caption=$1 trace="$QUIV_E2E_WORK/loaddll.err" pid window
  shift
  WINEDLLOVERRIDES=uxtheme=n,b WINEDEBUG=+pid,+loaddll wine_launch "$@" </dev/null >/dev/null 2>"$trace" &
  pid=$!
  window=$(timeout 30 xdotool search --sync --name "^$caption\$" | head -n 1) || true
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers Return
  fi
  await_exit "$pid"
  local own
  own=$(grep -F "Loaded L\"${1//\\/\\\\}\"" "$trace" | head -n 1 | cut -d: -f1)
  sed -n "s/^$own:[0-9a-f]*:trace:loaddll:[^ ]* Loaded L\"\\([^\"]*uxtheme\\.dll\\)\" at [0-9A-Fa-f]*: \\([a-z]*\\)$/\\1:\\2/p" "$trace"
}
expect_eq "the unprotected probe takes the planted one" \
  "$(theme_libraries DllProbe "$probe" unprotected)" "$planted:native"
expect_eq "the probe whose first act is SetDefaultDllDirectories does not" \
  "$(theme_libraries DllProbe "$probe" protected)" 'C:\\windows\\system32\\uxtheme.dll:builtin'
expect_eq "nor does the exe, for its error box" \
  "$(theme_libraries Fehler "$exe" /uninstall)" 'C:\\windows\\system32\\uxtheme.dll:builtin'

finish
