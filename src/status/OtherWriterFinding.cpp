#include "status/OtherWriterFinding.h"

#include <cmath>
#include <cstdio>

#include "constants/OtherWriterState.h"
#include "constants/WindowsUpdateNames.h"

namespace {

using namespace OtherWriterState;

const char* const Names[2] = {WuNames::ActiveHoursStart, WuNames::ActiveHoursEnd};

bool Readable(const TValueRead& value) { return value.Kind != TValueRead::TKind::Refused; }

std::string HeldText(const TOtherWrite& write) {
  return write.Held ? "held " + std::to_string(*write.Held)
                    : "held no number (it was missing or shorter than 4 bytes)";
}

std::string Times(std::uint32_t count) {
  return count == 1 ? "once" : std::to_string(count) + " times";
}

// The guide's cure for another writer (docs/administrators.md, "Another program writing the
// active hours"), and the reason it stays a finding for a day.
const std::string Cure =
    "Find what else writes ActiveHoursStart and ActiveHoursEnd and remove it: a scheduled task "
    "(Task Scheduler, or schtasks /query /v /fo list, looking for reg add, Set-ItemProperty or a "
    "script naming ActiveHoursStart), a Group Policy Preferences registry item that sets them, or "
    "a setup or management script. The service sets each such write back within a minute, but "
    "until then the other program's hours are in force. This finding stays for 24 hours after "
    "the last write the service found, so that a task that runs once a day is never out of "
    "sight; it is gone after that, or when Windows restarts.";

}  // namespace

std::vector<std::string> OtherWriterStateValues() {
  std::vector<std::string> names;
  for (const char* name : Names) {
    names.push_back(FoundAt(name));
    names.push_back(Found(name));
    names.push_back(Count(name));
  }
  return names;
}

std::int64_t MinutesOf(TDateTime time) {
  return static_cast<std::int64_t>(std::floor(time * 1440.0));
}

std::string MinuteText(std::int64_t minute) {
  const std::int64_t days = minute >= 0 ? minute / 1440 : -((-minute + 1439) / 1440);
  const std::int64_t inDay = minute - days * 1440;
  int year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", year, month, day,
                static_cast<int>(inDay / 60), static_cast<int>(inDay % 60));
  return text;
}

// The error of the first read that was refused: the key's, else a value's.
std::uint32_t RefusalOf(const TKeyRead& key) {
  if (key.Refused()) return key.Error;
  for (const auto& [name, value] : key.Values)
    if (!Readable(value)) return value.Error;
  return 0;
}

bool OtherWritersReadable(const TStatusReadings& f) {
  if (f.OtherWriters.Refused()) return false;
  for (const char* name : Names) {
    const TValueRead& at = f.OtherWriters.Value(FoundAt(name));
    if (!Readable(at) || (at.Present() && !at.IsDword())) return false;
    if (!Readable(f.OtherWriters.Value(Found(name))) ||
        !Readable(f.OtherWriters.Value(Count(name))))
      return false;
  }
  return true;
}

// Counts a record that lies in the future (the clock was set back since) as recent: the reading
// that claims no protection.
std::vector<TOtherWrite> RecentOtherWrites(const TStatusReadings& f) {
  std::vector<TOtherWrite> writes;
  if (!OtherWritersReadable(f)) return writes;
  for (const char* name : Names) {
    const TValueRead& at = f.OtherWriters.Value(FoundAt(name));
    if (!at.IsDword() || f.ClockMinute - at.Number >= SpanMinutes) continue;
    TOtherWrite write{name, at.Number, std::nullopt, std::nullopt};
    if (const TValueRead& held = f.OtherWriters.Value(Found(name)); held.IsDword())
      write.Held = held.Number;
    if (const TValueRead& count = f.OtherWriters.Value(Count(name)); count.IsDword())
      write.Count = count.Number;
    writes.push_back(std::move(write));
  }
  return writes;
}

void OtherWriterFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  if (!OtherWritersReadable(f)) {
    out.push_back({"another-writer-unchecked",
                   TVerdict::InEffect,
                   Key,
                   {},
                   "Whether another program wrote the active hours could not be read (HKLM\\" +
                       Key + ", error " + std::to_string(RefusalOf(f.OtherWriters)) + ").",
                   ""});
    return;
  }
  const std::vector<TOtherWrite> writes = RecentOtherWrites(f);
  if (writes.empty()) return;
  TFinding finding{"another-writer", TVerdict::NotInEffect, Key, {}, "", ""};
  std::string listed, names;
  for (const TOtherWrite& write : writes) {
    finding.Values.emplace_back(Found(write.Name), f.OtherWriters.Value(Found(write.Name)));
    listed +=
        (listed.empty() ? "" : "; ") + write.Name + " " + HeldText(write) + " at " +
        MinuteText(write.FoundAt) +
        (write.Count ? ", found changed " + Times(*write.Count) + " in the 24 hours up to then"
                     : "");
    names += (names.empty() ? "" : " and ") + write.Name;
  }
  finding.Text =
      "Another program wrote the active hours in the last 24 hours, as the service found at its "
      "updates: " +
      listed + ". Each time the service wrote its own hour back within a minute.";
  finding.Cause = "another program writes " + names;
  finding.Head = "in effect only between another program's writes";
  finding.Advice = Cure;
  out.push_back(std::move(finding));
}
