// The simulated Windows that tests drive: a deterministic, in-memory stand-in behind the
// same boundary as the real backend, with knobs for faults and a record of calls.
//
// It is an oracle, so it shares no code and no constants with what it checks. Every
// Windows number it checks, gives back or reads (rights, root keys, value types, error
// codes, service states) it spells itself, in SimNumbers.h, from Microsoft's pages; it
// never includes os/WinValues.h, the program's spelling, so that a wrong number
// there fails a test instead of agreeing with itself. What it shares with the program is
// the boundary alone: os/Os.h's declarations and types, and the numbers it carries without
// reading them (an event's type and id, the fields of a status report or of a service's
// configuration, stored and given back as they came).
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
// Time passes only as the simulation says: Sleep and the cost of a call move the clock, and a
// wait with a limit ends by it once nothing else in the world can happen first (SimWorld.h,
// TQuiet), so no test waits in real time.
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
