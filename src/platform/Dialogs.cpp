#include "platform/Dialogs.h"

void MessageDlg(const std::string& text, Os::TDialogKind kind) {
  ShowMessageBox(kind == Os::TDialogKind::Error ? "Fehler" : "Informationen", text, kind);
}

void ShowMessageBox(const std::string& caption, const std::string& text, Os::TDialogKind kind) {
  if (Os::HasInteractiveDesktop())
    Os::ShowDialog(caption, text, kind);
  else
    Os::WriteStandardError(caption + ": " + text + "\n");
}
