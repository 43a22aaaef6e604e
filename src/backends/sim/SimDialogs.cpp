// Dialogs, standard output and error, and the system's texts.
#include <map>

#include "backends/sim/SimWorld.h"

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
  using namespace Win;
  // The texts as a German system gives them, line break and all.
  static const std::map<std::uint32_t, std::string> Texts = {
      {ErrorSuccess, "Der Vorgang wurde erfolgreich beendet.\r\n"},
      {ErrorFileNotFound, "Das System kann die angegebene Datei nicht finden.\r\n"},
      {ErrorAccessDenied, "Zugriff verweigert\r\n"},
      {ErrorInvalidHandle, "Das Handle ist ungültig.\r\n"},
      {ErrorNotEnoughMemory,
       "Nicht genügend Speicher verfügbar, um diesen Befehl auszuführen.\r\n"},
      {ErrorServiceDoesNotExist, "Der angegebene Dienst ist kein installierter Dienst.\r\n"},
      {ErrorFailedServiceControllerConnect,
       "Der Dienstprozess konnte keine Verbindung zum Dienstcontroller herstellen.\r\n"},
      {ErrorServiceExists, "Der angegebene Dienst ist bereits vorhanden.\r\n"},
      {ErrorServiceMarkedForDelete, "Der angegebene Dienst wurde zum Löschen markiert.\r\n"},
  };
  const auto it = Texts.find(code);
  return it == Texts.end() ? std::string() : it->second;
}

namespace {

// Microsoft, "CompareStringOrdinal function", bIgnoreCase: "TRUE if the function is to
// perform a case-insensitive comparison, using the operating system uppercase table
// information"; Remarks: "This function tests for binary equivalence, not linguistic
// equality", so no character is ignored, as the linguistic CompareString ignores some. The
// simulation's uppercase table covers what its texts need: ASCII, and the Latin-1 letters in
// their UTF-8 form (U+00E0 to U+00FE, except the division sign U+00F7, are the small forms
// of U+00C0 to U+00DE). Every other character, zero-width and bidi ones among them, is
// compared as it stands.
std::string Folded(const std::string& text) {
  std::string result = Sim::Upper(text);
  for (std::size_t i = 0; i + 1 < result.size(); ++i) {
    const auto second = static_cast<unsigned char>(result[i + 1]);
    if (static_cast<unsigned char>(result[i]) == 0xC3 && second >= 0xA0 && second <= 0xBE &&
        second != 0xB7)
      result[i + 1] = static_cast<char>(second - 0x20);
  }
  return result;
}

}  // namespace

bool Os::EqualsOrdinalIgnoreCase(const std::string& a, const std::string& b) {
  return Folded(a) == Folded(b);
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
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::WriteStandardOutput, text)) return false;
  if (w->Display.Output == Sim::TOutput::None) return false;  // no handle to write to
  w->Display.StandardOutput += text;
  return true;
}
