// The simulated process: its file name, texts, dialogs, standard error and exit.
#include "Quiventhalmor.h"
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

std::optional<int> ExitCode() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.ExitCode;
}

std::optional<int> RunUntilExit(const std::function<void()>& fn) {
  TWorld& w = World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  bool done = false;
  std::uint32_t id = 0;
  const Os::Handle handle = StartThread(
      w,
      [&w, &fn, &done] {
        fn();
        std::lock_guard<std::mutex> guard(w.Mutex);
        done = true;
        w.ProgramEnded = true;
        w.Changed.notify_all();
      },
      id, true);
  w.Changed.wait(lock, [&] { return done || w.ExitCode.has_value(); });
  auto entry = std::move(w.Threads[handle]);
  w.Threads.erase(handle);
  if (!done) {
    // The process has ended with the thread still inside it: it stays parked.
    entry->Thread.detach();
    w.Threads[NewHandle(w)] = std::move(entry);
    return w.ExitCode;
  }
  lock.unlock();
  entry->Thread.join();
  return std::nullopt;
}

struct TProcess::TState {
  std::vector<std::string> Args;
  std::optional<int> Result;
  std::optional<int> Exit;
  bool Waited = false;
  std::function<void()> Body;
  std::thread Runner;
};

TProcess::TProcess(std::vector<std::string> args) : FState(new TState) {
  FState->Args = std::move(args);
  TWorld* w = &World();
  TState* state = FState;
  state->Runner = std::thread([w, state] {
    AdoptWorld(w);
    std::optional<int> result;
    state->Exit = RunUntilExit([state, &result] { result = ProgramMain(state->Args); });
    state->Result = result;
  });
}

TProcess::~TProcess() {
  Wait();
  delete FState;
}

int TProcess::Wait() {
  if (!FState->Waited) {
    FState->Runner.join();
    FState->Waited = true;
  }
  return FState->Exit ? *FState->Exit : FState->Result.value_or(-1);
}

}  // namespace Sim

std::string Os::SystemErrorText(std::uint32_t code) {
  // The texts as a German system gives them, line break and all.
  switch (code) {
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

void Os::ExitProcess(int exitCode) {
  Sim::TWorld& w = Sim::World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  w.ExitCode = exitCode;
  w.Changed.notify_all();
  // Nothing of the calling stack unwinds: the thread stays here, as if gone.
  Sim::WaitUntil(w, lock, [] { return false; });
  for (;;) w.Changed.wait(lock);
}
