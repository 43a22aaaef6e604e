// Dialogs, standard output and error, and the system's texts.
#include "platform/sim/SimWorld.h"

namespace Sim {

std::vector<TDialog> Dialogs() { return TLockedWorld()->Display.Dialogs; }

void SetInteractiveDesktop(bool interactive) {
  TLockedWorld()->Display.InteractiveDesktop = interactive;
}

std::string StandardError() { return TLockedWorld()->Display.StandardError; }

void SetStandardOutput(TOutput output) { TLockedWorld()->Display.Output = output; }

std::string StandardOutput() { return TLockedWorld()->Display.StandardOutput; }

}  // namespace Sim

std::string Os::SystemErrorText(std::uint32_t code) {
  using namespace Sim::Number;
  // The texts as a German system gives them, line break and all.
  switch (code) {
    case ErrorSuccess:
      return "Der Vorgang wurde erfolgreich beendet.\r\n";
    case ErrorFileNotFound:
      return "Das System kann die angegebene Datei nicht finden.\r\n";
    case ErrorAccessDenied:
      return "Zugriff verweigert\r\n";
    case ErrorInvalidHandle:
      return "Das Handle ist ungültig.\r\n";
    case ErrorNotEnoughMemory:
      return "Nicht genügend Speicher verfügbar, um diesen Befehl auszuführen.\r\n";
    case ErrorServiceDoesNotExist:
      return "Der angegebene Dienst ist kein installierter Dienst.\r\n";
    case ErrorFailedServiceControllerConnect:
      return "Der Dienstprozess konnte keine Verbindung zum Dienstcontroller herstellen.\r\n";
    case ErrorServiceExists:
      return "Der angegebene Dienst ist bereits vorhanden.\r\n";
    case ErrorServiceMarkedForDelete:
      return "Der angegebene Dienst wurde zum Löschen markiert.\r\n";
    default:
      return {};
  }
}

bool Os::TextEqualsIgnoreCase(const std::string& a, const std::string& b) {
  return Sim::Upper(a) == Sim::Upper(b);
}

bool Os::HasInteractiveDesktop() { return Sim::TLockedWorld()->Display.InteractiveDesktop; }

void Os::ShowDialog(const std::string& caption, const std::string& text, TDialogKind kind) {
  Sim::TLockedWorld()->Display.Dialogs.push_back({caption, text, kind});
}

void Os::WriteStandardError(const std::string& text) {
  Sim::TLockedWorld()->Display.StandardError += text;
}

bool Os::HasStandardOutput() { return Sim::TLockedWorld()->Display.Output != Sim::TOutput::None; }

bool Os::WriteStandardOutput(const std::string& text) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::WriteStandardOutput, text);
  if (w->Display.Output == Sim::TOutput::None) return false;  // no handle to write to
  w->Display.StandardOutput += text;
  return true;
}
