#!/usr/bin/env bash
# The exe's dialogs as a person meets them. On a display (Xvfb), /install and /uninstall
# show a real message box: dlgclient.exe finds it, reads caption, text, icon and buttons,
# and presses OK; once the box is gone the exe ends with its exit code. One box is answered
# from the X side with the Return key instead. Where no desktop is visible (a window
# station of its own, as services have), the same words go to standard error.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_DLGCLIENT:?}" "${QUIV_NODESK:?}"

make_prefix
place_exe
start_display
start_session

success_install="Service erfolgreich installiert"
success_uninstall="Service erfolgreich deinstalliert"
# The error texts as dlgclient writes them: the CR LF inside as \r\n.
failed_install="Service \"$SERVICE\" konnte nicht installiert werden; Fehler: \"Systemfehler.  Code: 1073.\\r\\n$(system_text 1073)\""
failed_uninstall="Service \"$SERVICE\" konnte nicht deinstalliert werden; Fehler: \"Systemfehler.  Code: 1060.\\r\\n$(system_text 1060)\""

# The bytes of a file with CR, LF and backslash escaped, to compare on one line.
escaped() { perl -0777 -pe 's/\\/\\\\/g; s/\r/\\r/g; s/\n/\\n/g' "$1"; }

# In this order each starts where the one before ended.
# switch | caption | text (escaped) | exit code | icon
cases="\
/install|Informationen|$success_install|0|information
/install|Fehler|$failed_install|1|error
/uninstall|Informationen|$success_uninstall|0|information
/uninstall|Fehler|$failed_uninstall|1|error"

log "message boxes on the display $DISPLAY, answered with OK by dlgclient.exe"
n=0
while IFS='|' read -r switch caption text want_rc icon; do
  n=$((n + 1))
  wine_launch "$QUIV_EXE" "$switch" </dev/null >"$QUIV_E2E_WORK/box$n.out" 2>"$QUIV_E2E_WORK/box$n.err" &
  pid=$!
  answer=$(w "$QUIV_DLGCLIENT" 30) || true
  line() { sed -n "s/^$1=//p" <<<"$answer"; }
  expect_eq "$switch: a box appears" "$(line found)" yes
  expect_eq "$switch: caption" "$(line caption)" "$caption"
  expect_eq "$switch: text, from the static control 0xFFFF" "$(line text)" "$text"
  expect_eq "$switch: the text control's class" "$(line text_class)" Static
  expect_eq "$switch: the icon, as the screen shows it" "$(line icon)" "$icon"
  expect_eq "$switch: buttons (id:label)" "$(line buttons)" "1:OK"
  expect_eq "$switch: the box goes with OK" "$(line closed)" yes
  await_exit "$pid"
  expect_eq "$switch: then the exe ends with" "$exit_rc" "$want_rc"
  expect_eq "$switch: nothing on standard error" "$(grep -c "^$caption: " "$QUIV_E2E_WORK/box$n.err")" 0
done <<<"$cases"

log "a box answered as a person would: seen by its X window name, closed with Return"
wine_launch "$QUIV_EXE" /install </dev/null >"$QUIV_E2E_WORK/xbox.out" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --name '^Informationen$' | head -n 1) || true
expect_match "an X window named Informationen" "$window" '^[0-9]+$'
if [ -n "$window" ]; then
  if command -v import >/dev/null; then
    timeout 20 import -window root "$QUIV_E2E_WORK/install-box.png" 2>/dev/null &&
      log "screenshot: $QUIV_E2E_WORK/install-box.png"
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --clearmodifiers Return
fi
await_exit "$pid"
expect_eq "after Return the exe ends with" "$exit_rc" 0
w "$QUIV_EXE" /uninstall /silent >/dev/null 2>>"$WINE_STDERR" || true

log "without a visible desktop the same words go to standard error, a failure's also to standard output"
exe_path=$(w winepath -w "$QUIV_EXE")
while IFS='|' read -r switch caption text want_rc _; do
  rc=0
  w "$QUIV_NODESK" "$exe_path" "$switch" >"$QUIV_E2E_WORK/nodesk.out" 2>"$QUIV_E2E_WORK/nodesk.err" || rc=$?
  # The runner's line first; the exe, which inherits its standard output, writes after it
  # (w takes the CRs out).
  told=""
  [ "$want_rc" -eq 0 ] || told="${text//\\r/}\\n"
  expect_eq "$switch, no desktop: the station is invisible, then standard output" \
    "$(escaped "$QUIV_E2E_WORK/nodesk.out")" "visible=no\\n$told"
  expect_eq "$switch, no desktop: standard error" "$(escaped "$QUIV_E2E_WORK/nodesk.err")" "$caption: $text\\n"
  expect_eq "$switch, no desktop: exit code" "$rc" "$want_rc"
done <<<"$cases"

finish
