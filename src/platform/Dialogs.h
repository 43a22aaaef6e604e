// The message dialogs of registration and removal, and the top-level error box.
#pragma once

#include <string>

#include "os/Os.h"

// Shows a dialog with an OK button, captioned "Fehler" or "Informationen" by its kind.
void MessageDlg(const std::string& text, Os::TDialogKind kind);

// Shows caption and text to the person at the desktop, or, where there is no desktop
// to show it on, writes them to standard error instead of waiting for an answer that
// cannot come.
void ShowMessageBox(const std::string& caption, const std::string& text, Os::TDialogKind kind);
