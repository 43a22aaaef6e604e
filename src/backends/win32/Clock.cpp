// Local time and sleeping. No logic here, only the Windows form of the boundary.
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {

TSystemTime GetLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  TSystemTime time;
  time.Year = now.wYear;
  time.Month = now.wMonth;
  time.DayOfWeek = now.wDayOfWeek;
  time.Day = now.wDay;
  time.Hour = now.wHour;
  time.Minute = now.wMinute;
  time.Second = now.wSecond;
  time.Milliseconds = now.wMilliseconds;
  return time;
}

// The pause is alertable. On Windows that changes nothing here, as nothing queues an APC or
// an I/O completion to the service's threads. SleepEx
// (https://learn.microsoft.com/windows/win32/api/synchapi/nf-synchapi-sleepex): "If an APC
// is queued to the thread (QueueUserAPC), the function returns when either the timer-out
// period has elapsed or when the APC function is called." A pause that ends early only
// makes one pass of the loop shorter.
// Under Wine the two differ. Wine times a pause that is not alertable in the process itself,
// against the wall clock: it takes the time, yields, and takes the time again. A clock set
// back between the two makes the pause as long as the set-back, an hour for an hour, and
// that is the very change the service must follow at once. An alertable pause is timed by
// the wineserver, on its monotonic clock, which a change of the time of day leaves alone.
void Sleep(std::uint32_t ms) { ::SleepEx(ms, TRUE); }

}  // namespace Os
