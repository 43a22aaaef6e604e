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

void Sleep(std::uint32_t ms) { ::Sleep(ms); }

}  // namespace Os
