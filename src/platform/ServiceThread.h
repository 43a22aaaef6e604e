// TServiceThread: the thread on which a service works and answers its control requests.
#pragma once

#include <cstdint>
#include <exception>

#include "os/Os.h"

class TService;

class TServiceThread {
 public:
  explicit TServiceThread(TService& service) : FService(service) {}
  TServiceThread(const TServiceThread&) = delete;
  TServiceThread& operator=(const TServiceThread&) = delete;

  // Makes the OS thread, held back until Resume. Raises EOSError if it cannot.
  void CreateHeldBack();
  void Resume();
  // Returns when the thread has ended; an error that ended it is raised again here.
  void WaitFor();

  // Runs the service thread's whole part: start pending, running, the worker, and the
  // requests that are still waiting when the worker returns.
  void Execute();

  // Takes the waiting requests one at a time, oldest first, and returns when none is
  // left. While paused it waits for the next request instead of returning; a pause ends
  // with continue, stop or shutdown, and an interrogate or unknown code keeps it paused.
  void HandlePendingRequests(bool wait);

  bool Terminated() const { return FTerminated; }
  void Terminate() { FTerminated = true; }

 private:
  void HandleRequest(std::uint32_t code);
  static void ThreadProc(void* self);

  TService& FService;
  Os::TThreadHandle FHandle;
  std::uint32_t FThreadId = 0;
  bool FTerminated = false;
  bool FPaused = false;
  std::exception_ptr FFailure;
};
