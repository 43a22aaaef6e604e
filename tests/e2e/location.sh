#!/usr/bin/env bash
# Where /install takes the program from, under Wine: Wine gives each file a descriptor made
# from its Unix owner and mode (Everyone gets 0x1301ff for "other" write bits; an owner
# without a Windows account is ANONYMOUS LOGON, S-1-5-7; group bits are dropped), so the
# refusals can be seen here. The table sets the modes, links and shares up, runs /install
# where no desktop is visible, and compares what it says with the dialog's text. Then a
# program in the prefix's user profile, and the start by the service control manager from a
# folder loosened after /install and from an installed folder swapped for a link: each
# start fails closed, and /status says so.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_NODESK:?}" "${QUIV_SECREADER:?}"

make_prefix
place_exe
start_session

drive_c="$WINEPREFIX/drive_c"
refused="Fehler: Service \"$SERVICE\" konnte nicht installiert werden; Fehler: "

# Places the exe in C:\loc\NAME and prints its Windows path.
place() {  # name
  wine_place "$QUIV_BUILT_EXE" "loc/$1"
}

# What /install said on standard error where no desktop is visible, CR taken out.
install_says() {  # windows-path
  local rc=0
  w "$QUIV_NODESK" "$1" /install >/dev/null 2>"$QUIV_E2E_WORK/nodesk.err" || rc=$?
  tr -d '\r' <"$QUIV_E2E_WORK/nodesk.err"
  return "$rc"
}

# A share, as Wine finds it: \\server\apps is a folder of the host's.
share="$QUIV_E2E_WORK/share"
mkdir -p "$share" "$WINEPREFIX/dosdevices/unc/server"
chmod 0755 "$share"
ln -sfn "$share" "$WINEPREFIX/dosdevices/unc/server/apps"
cp "$QUIV_BUILT_EXE" "$share/"

# name | set-up (run in C:\loc\NAME's Linux folder, the exe placed in it) | the path to run
# (empty: the placed exe) | the reason ("-": registered, with that path or the one given)
while IFS='|' read -r name setup run reason; do
  exe=$(place "$name")
  folder="$drive_c/loc/$name"
  (cd "$folder" && eval "$setup")
  [ -n "$run" ] || run=$exe
  log "$name: $setup"
  rc=0
  said=$(install_says "$run") || rc=$?
  if [ "$reason" == - ] || [[ $reason == registers:* ]]; then
    want=${reason#registers:}
    [ "$want" != - ] || want=$run
    expect_eq "$name: /install ends with" "$rc" 0
    expect_eq "$name: ImagePath" "$(reg_value "$SERVICE_KEY" ImagePath 64)" "REG_SZ \"$want\""
    wine_launch "$run" /uninstall /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || not_ok "$name: /uninstall failed"
  else
    expect_eq "$name: /install ends with" "$rc" 1
    expect_eq "$name: the reason" "$said" "$refused\"$reason\""
    expect_eq "$name: nothing registered" "$(registered)" no
    # What a deployment agent gets of the same, without a dialog: standard output and one
    # error entry under the program's file name.
    WINEDEBUG=+pid,err+eventlog,fixme+advapi wine_launch "$run" /install /silent </dev/null \
      >"$QUIV_E2E_WORK/silent.out" 2>"$QUIV_E2E_WORK/silent.err" || true
    text="${refused#Fehler: }\"$reason\""
    expect_eq "$name: standard output" "$(tr -d '\r' <"$QUIV_E2E_WORK/silent.out")" "$text"
    expect_eq "$name: its error entry" "$(event_entries any "$QUIV_E2E_WORK/silent.err")" \
      "Quiventhalmor.exe|1|0|0|$text"
  fi
done <<'EOF'
open0777|chmod 0777 .||Unsicherer Speicherort 'C:\loc\open0777': Jeder (S-1-1-0) darf Dateien hinzufügen
open0757|chmod 0757 .||Unsicherer Speicherort 'C:\loc\open0757': Jeder (S-1-1-0) darf Dateien hinzufügen
nobody|chown nobody .||Unsicherer Speicherort 'C:\loc\nobody': Besitzer ist ANONYMOUS-ANMELDUNG (S-1-5-7)
exe0777|chmod 0777 Quiventhalmor.exe||Unsicherer Speicherort 'C:\loc\exe0777\Quiventhalmor.exe': Jeder (S-1-1-0) darf die Datei ändern
kept0755|chmod 0755 .||-
kept0700|chmod 0700 .||-
exe0555|chmod 0555 Quiventhalmor.exe||-
group0775|chmod 0775 .||-
link|mkdir -p ../open/target && chmod 0777 ../open && mv Quiventhalmor.exe ../open/target/ && rmdir "$PWD" && ln -s open/target "$PWD"||Unsicherer Speicherort 'C:\loc\open': Jeder (S-1-1-0) darf darin löschen oder umbenennen
safelink|mkdir -p ../kept/target && mv Quiventhalmor.exe ../kept/target/ && rmdir "$PWD" && ln -s kept/target "$PWD"||registers:C:\loc\kept\target\Quiventhalmor.exe
share|:|\\server\apps\Quiventhalmor.exe|Kein vollständiger Programmpfad: 'UNC\server\apps\Quiventhalmor.exe'
EOF

# Wine 8 names a program started from a share "UNC\server\..." (its NT name without the
# leading \??\), which the row above refuses as no full path. The check on the name
# Windows gives it, read by the Win32 backend; under Wine the share leads to a drive's path.
log "a share's path as Windows names it"
reader=$(wine_place "$QUIV_SECREADER" tools)
answer=$(w "$reader" '\\server\apps\Quiventhalmor.exe')
expect_eq "the check on \\\\server\\apps\\Quiventhalmor.exe" "$(sed -n 's/^problem=//p' <<<"$answer")" \
  '\\server\apps\Quiventhalmor.exe is on a network share, not a local drive'

# The check reads a link's own permissions too (opened with FILE_FLAG_OPEN_REPARSE_POINT).
# Wine 8 has no junctions (mklink /J fails) and shows a Unix symlink as no reparse point, so
# here the read answers, and finds no link: the rows of a link's own permissions run on the
# simulated Windows only. The symlink above, into a kept folder, still registers its target.
log "a Unix symlink, as the check's read of links finds it under Wine"
answer=$(w "$reader" 'C:\loc\safelink')
expect_eq "C:\\loc\\safelink: the read of the link itself" "$(sed -n 's/^link=C:\\loc\\safelink //p' <<<"$answer")" none


# A program in a user profile: refused whatever its permissions say, naming the profile.
log "a program in the prefix's user profile, in a folder nobody else may change"
profile=$(reg_value 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList\S-1-5-21-0-0-0-1000' \
  ProfileImagePath 64)
profile=${profile#REG_* }
profile_dir="$(w winepath -u "$profile")/Quiv"
mkdir -p "$profile_dir"
chmod 0755 "$profile_dir"
cp "$QUIV_BUILT_EXE" "$profile_dir/"
rc=0
said=$(install_says "$profile\\Quiv\\Quiventhalmor.exe") || rc=$?
expect_eq "in the profile: /install ends with" "$rc" 1
expect_eq "in the profile: the reason" "$said" \
  "$refused\"Unsicherer Speicherort '$profile': Benutzerprofil; die exe zuerst nach 'C:\\Program Files\\Quiventhalmor\\' kopieren\""
expect_eq "in the profile: nothing registered" "$(registered)" no

# What `sc start` of a service whose program lies where others can change it leaves: the
# service stopped with 1066 and its code 4 without having run, its start type manual, one
# error entry that begins with /install's reason, and /status exiting with 2, the location
# leading.
refused_start() {  # what exe reason
  local what=$1 exe=$2 reason=$3 run entry want rc=0
  sc_start "$SERVICE" >/dev/null || true
  entry_written() { [ -n "$(last_service_run)" ] && [ -n "$(event_entries "$(last_service_run)")" ]; }
  poll 30 entry_written || not_ok "$what: no entry within 30 s"
  poll 30 service_is STOPPED || not_ok "$what: not STOPPED within 30 s: $(sc_state "$SERVICE")"
  run=$(last_service_run)
  expect_eq "$what: the states it reported" "$(status_history "$run")" STOPPED
  local query
  query=$(w sc query "$SERVICE")
  expect_match "$what: WIN32_EXIT_CODE" "$query" 'WIN32_EXIT_CODE +: 1066'
  expect_match "$what: SERVICE_EXIT_CODE" "$query" 'SERVICE_EXIT_CODE +: 4 '
  expect_eq "$what: start type" "$(reg_value "$SERVICE_KEY" Start 64)" "REG_DWORD 0x3"
  expect_eq "$what: active hours untouched" "$(reg_value "$SETTINGS_KEY" ActiveHoursEnd 64)" absent
  entry=$(event_entries "$run")
  want="$SERVICE|1|0|4|The service does not start: $reason. Its program lies where others can change it"
  expect_eq "$what: one entry" "$(wc -l <<<"$entry")" 1
  expect_eq "$what: the entry" "${entry:0:${#want}}" "$want"
  w "$exe" /status /json >"$QUIV_E2E_WORK/$what.json" || rc=$?
  expect_eq "$what: /status ends with" "$rc" 2
  expect_eq "$what: /status's verdict and leading finding" \
    "$(jq -r '.verdict + " " + .findings[0].code + " " + .findings[0].weight' "$QUIV_E2E_WORK/$what.json" 2>&1)" \
    "not-in-effect program-location-unsafe fixable"
}

log "a folder loosened after /install: the next start fails closed"
exe=$(place later)
rc=0
wine_launch "$exe" /install /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || rc=$?
expect_eq "/install from a kept folder ends with" "$rc" 0
chmod 0777 "$drive_c/loc/later"
refused_start loosened "$exe" "Unsicherer Speicherort 'C:\\loc\\later': Jeder (S-1-1-0) darf Dateien hinzufügen"
wine_launch "$exe" /uninstall /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || not_ok "/uninstall failed"

log "the installed folder swapped for a link into a folder anyone may change: the start fails closed"
install_service
pf="$drive_c/$PROGRAM_FOLDER"
mkdir -p "$drive_c/loc/open777"
chmod 0777 "$drive_c/loc/open777"
mv "$pf" "$drive_c/loc/open777/"
ln -s "$drive_c/loc/open777/$(basename "$pf")" "$pf"
refused_start swapped "$QUIV_EXE" "Unsicherer Speicherort 'C:\\loc\\open777': Jeder (S-1-1-0) darf darin löschen oder umbenennen"
wine_launch "$QUIV_EXE" /uninstall /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || not_ok "/uninstall failed"

finish
