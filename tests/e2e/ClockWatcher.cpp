// clockwatch.exe: watches, as a user of Windows Update would, whether the present local
// hour lies inside the active hours the service stores, while the clock is moved under it.
//
//   clockwatch.exe <stop file>
//
// Every 100 ms it reads the local time (GetLocalTime) and the two values (64-bit view), until
// the stop file exists. It prints a line whenever the hour or a value changes
// ("seen at=... hour=H start=S end=E"; -1 for a value missing or no 4-byte REG_DWORD), the
// first sample of each stretch with the present outside the window ("outside at=..."), and
// how each stretch ended ("inside again at=... by=write|clock samples=N"). The clock moved
// back may leave the present outside until the service's next pass writes the window anew:
// a stretch that a write ends is that. One that the clock ends, by moving back into the old
// window, or one still open at the end, means the service never answered the move. Last
// line: "samples=N torn=T stretches=S by_clock=C open=O".
//
// Exit codes: 0 no stretch ended by the clock or left open, 1 one did, 2 bad usage.
#include <cstdio>
#include <string>

#include "ClientCommon.h"

namespace {

using client::WriteLine;

constexpr const wchar_t* SettingsKey = L"SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";

struct TSample {
  SYSTEMTIME Time{};
  int Start = -1, End = -1;
  bool operator==(const TSample& o) const {
    return Time.wHour == o.Time.wHour && Start == o.Start && End == o.End;
  }
};

int ReadHour(HKEY key, const wchar_t* name) {
  DWORD type = 0, data = 0, size = sizeof data;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data)
    return -1;
  return static_cast<int>(data);
}

// An alertable pause: Wine times it on the wineserver's monotonic clock. A plain Sleep it
// times against the wall clock that this test moves, and a set-back that falls between its
// two readings makes the pause as long as the set-back (the watcher then missed its stop).
void Pause(DWORD ms) { SleepEx(ms, TRUE); }

bool Consistent(const TSample& s) {
  return s.Start >= 0 && s.Start < 24 && s.End == (s.Start + 12) % 24;
}

bool Inside(const TSample& s) { return Consistent(s) && (s.Time.wHour + 24 - s.Start) % 24 < 12; }

// The service writes the start, then the end: a read between the two sees the new start
// beside the old end. The end is read before and after the start, the time before and after
// both; a sample that a write or the hour's change fell into, or that shows two values of
// no one window, is taken again a moment later, four times at most.
TSample Take(int& torn) {
  TSample s;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) {
      ++torn;
      Pause(5);
    }
    HKEY raw = nullptr;
    const bool opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKey, 0,
                                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &raw) == ERROR_SUCCESS;
    const client::TKey key(raw);
    SYSTEMTIME after{};
    GetLocalTime(&s.Time);
    const int endBefore = opened ? ReadHour(key.get(), L"ActiveHoursEnd") : -1;
    s.Start = opened ? ReadHour(key.get(), L"ActiveHoursStart") : -1;
    s.End = opened ? ReadHour(key.get(), L"ActiveHoursEnd") : -1;
    GetLocalTime(&after);
    if (endBefore == s.End && after.wHour == s.Time.wHour && Consistent(s)) break;
  }
  return s;
}

std::string Stamp(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

std::string Words(const TSample& s) {
  return "at=" + Stamp(s.Time) + " hour=" + std::to_string(s.Time.wHour) +
         " start=" + std::to_string(s.Start) + " end=" + std::to_string(s.End);
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = client::Arguments();
  if (args.size() != 2) {
    WriteLine("usage: clockwatch.exe <stop file>");
    return 2;
  }
  int samples = 0, torn = 0, stretches = 0, byClock = 0;
  TSample last;
  bool first = true;
  bool outside = false;
  TSample outsideFrom;
  int outsideSamples = 0;
  while (GetFileAttributesW(args[1].c_str()) == INVALID_FILE_ATTRIBUTES) {
    const TSample s = Take(torn);
    ++samples;
    if (first || !(s == last)) WriteLine("seen " + Words(s));
    first = false;
    last = s;
    if (!Inside(s)) {
      if (!outside) {
        outside = true;
        outsideFrom = s;
        outsideSamples = 0;
        ++stretches;
        WriteLine("outside " + Words(s));
      }
      ++outsideSamples;
    } else if (outside) {
      outside = false;
      const bool written = s.Start != outsideFrom.Start || s.End != outsideFrom.End;
      if (!written) ++byClock;
      WriteLine("inside again " + Words(s) + " by=" + (written ? "write" : "clock") +
                " samples=" + std::to_string(outsideSamples));
    }
    Pause(100);
  }
  WriteLine("samples=" + std::to_string(samples) + " torn=" + std::to_string(torn) +
            " stretches=" + std::to_string(stretches) + " by_clock=" + std::to_string(byClock) +
            " open=" + (outside ? "1" : "0"));
  return byClock == 0 && !outside ? 0 : 1;
}
