// Threads that start suspended, and signals between threads. No logic here, only the Windows form
// of the boundary.
#include <memory>

#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {
namespace {

// What the new thread is to run; the thread owns it once it has started.
struct TThreadStart {
  TThreadProc Proc;
  void* Arg;
};

DWORD WINAPI ThreadTrampoline(LPVOID parameter) {
  const std::unique_ptr<TThreadStart> start(static_cast<TThreadStart*>(parameter));
  start->Proc(start->Arg);
  return 0;
}

}  // namespace

void TThreadHandleTraits::Close(Handle h) noexcept { CloseHandle(h); }

TThreadHandle CreateSuspendedThread(TThreadProc proc, void* arg, std::uint32_t& threadId) {
  auto start = std::make_unique<TThreadStart>(TThreadStart{proc, arg});
  DWORD id = 0;
  TThreadHandle thread(
      CreateThread(nullptr, 0, ThreadTrampoline, start.get(), CREATE_SUSPENDED, &id));
  if (!thread) return thread;
  static_cast<void>(start.release());  // now the thread's, freed by the trampoline
  threadId = id;
  return thread;
}

bool ResumeThread(const TThreadHandle& thread) {
  return ::ResumeThread(thread.Get()) != static_cast<DWORD>(-1);
}

std::uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

void WaitForThread(const TThreadHandle& thread) { WaitForSingleObject(thread.Get(), INFINITE); }

void TSignalTraits::Close(Handle h) noexcept { CloseHandle(h); }

TSignal CreateSignal() { return TSignal(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

void SetSignal(const TSignal& signal) { SetEvent(signal.Get()); }

bool WaitForSignal(const TSignal& signal, std::uint32_t ms) {
  return WaitForSingleObject(signal.Get(), ms) == WAIT_OBJECT_0;
}

}  // namespace Os
