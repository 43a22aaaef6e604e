// The simulated process: its file name, texts, dialogs, standard output and error, and its
// rights. Its end is SimProcessEnd.cpp's.
#include "platform/os/WinValues.h"
#include "platform/sim/SimWorld.h"

namespace Sim {

std::vector<TDialog> Dialogs() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.Dialogs;
}

void SetInteractiveDesktop(bool interactive) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.InteractiveDesktop = interactive;
}

std::string StandardError() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.StandardError;
}

void SetModuleFileName(const std::string& path) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.ModuleFileName = path;
}

void SetStandardOutput(TOutput output) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Output = output;
}

std::string StandardOutput() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.StandardOutput;
}

void SetElevated(bool elevated) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Elevated = elevated;
}

}  // namespace Sim

std::string Os::SystemErrorText(std::uint32_t code) {
  // The texts as a German system gives them, line break and all.
  switch (code) {
    case Win::ErrorSuccess:
      return "Der Vorgang wurde erfolgreich beendet.\r\n";
    case Win::ErrorFileNotFound:
      return "Das System kann die angegebene Datei nicht finden.\r\n";
    case Win::ErrorAccessDenied:
      return "Zugriff verweigert\r\n";
    case Win::ErrorInvalidHandle:
      return "Das Handle ist ungültig.\r\n";
    case Win::ErrorNotEnoughMemory:
      return "Nicht genügend Speicher verfügbar, um diesen Befehl auszuführen.\r\n";
    case Win::ErrorServiceDoesNotExist:
      return "Der angegebene Dienst ist kein installierter Dienst.\r\n";
    case Win::ErrorFailedServiceControllerConnect:
      return "Der Dienstprozess konnte keine Verbindung zum Dienstcontroller herstellen.\r\n";
    case Win::ErrorServiceExists:
      return "Der angegebene Dienst ist bereits vorhanden.\r\n";
    case Win::ErrorServiceMarkedForDelete:
      return "Der angegebene Dienst wurde zum Löschen markiert.\r\n";
    default:
      return {};
  }
}

std::string Os::GetModuleFileName() {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.ModuleFileName;
}

bool Os::TextEqualsIgnoreCase(const std::string& a, const std::string& b) {
  return Sim::Upper(a) == Sim::Upper(b);
}

bool Os::HasInteractiveDesktop() {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.InteractiveDesktop;
}

void Os::ShowDialog(const std::string& caption, const std::string& text, TDialogKind kind) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Dialogs.push_back({caption, text, kind});
}

void Os::WriteStandardError(const std::string& text) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.StandardError += text;
}

bool Os::StandardOutputIsFileOrPipe() {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.Output == Sim::TOutput::File || w.Output == Sim::TOutput::Pipe;
}

bool Os::WriteStandardOutput(const std::string& text) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  Sim::Record(w, Sim::TCall::WriteStandardOutput, text);
  if (w.Output == Sim::TOutput::None) return false;  // no handle to write to
  w.StandardOutput += text;
  return true;
}
