// The simulated Windows that tests drive: a deterministic, in-memory stand-in behind the
// same boundary as the real backend, with knobs for faults and a record of calls.
//
// It is an oracle, so it shares no code with what it checks. What it shares with the
// program is the boundary: os/Os.h's declarations and types, and Windows' numbers as
// os/WinValues.h spells them (rights, root keys, value types, error codes, service states).
// A wrong number there cannot make the simulation agree with the program unnoticed:
// SdkNumbers.cpp holds every one of them to the SDK's own macro in each Windows build, and
// that build fails on the first that differs.
//
// One header per subsystem, each with its state, the calls it records and its knobs:
//   SimCalls.h           the record of calls, injected faults, the cost of a call
//   SimClock.h           virtual UTC, the time zone, Sleep (its calendar: SimCalendar.h)
//   SimRegistry.h        the registry's two views, keys and values
//   SimEventLog.h        event sources and the events reported
//   SimServiceControl.h  the service control manager's database and its handles
//   SimDispatcher.h      a service's side: dispatcher, control handler, status reports
//   SimThreads.h         threads, signals and the service thread's request queue
//   SimProcess.h         the process: its file name, its rights, its end
//   SimDialogs.h         dialogs, standard output and error, system texts
//   SimSecurity.h        files' owners and access lists, the process's account
// SimWorld.h puts them together into one world under one lock.
//
// Time passes only as the simulation lets it: Sleep, the cost of a call and a wait's limit
// move the clock (TClock::Pass, SimClock.h). A wait with a limit ends by it once nothing else
// in the world can happen first (SimWorld.h, TQuiet), so no test waits in real time.
//
// Each Reset() starts a new world. Threads that a world started (the service thread,
// the dispatcher's threads, a thread of RunUntilExit) stay with that world; when its process
// ends, they unwind, the youngest first (SimProcessEnd.cpp), and Reset joins every one of
// them before the world goes, so no world or thread outlives its test.
#pragma once

#include "backends/sim/SimCalls.h"
#include "backends/sim/SimClock.h"
#include "backends/sim/SimDialogs.h"
#include "backends/sim/SimDispatcher.h"
#include "backends/sim/SimEventLog.h"
#include "backends/sim/SimProcess.h"
#include "backends/sim/SimRegistry.h"
#include "backends/sim/SimSecurity.h"
#include "backends/sim/SimServiceControl.h"
#include "backends/sim/SimThreads.h"

namespace Sim {

void Reset();

}  // namespace Sim
