// One case of the registry fuzz target: what the settings key holds before an update, the
// registry failures injected into it, and an independent model of how the update ends.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TestNames.h"
#include "backends/sim/SimWindows.h"

namespace QuivFuzz {

inline constexpr const char* SettingsKey = TestNames::SettingsKey;
inline constexpr const char* StartName = "ActiveHoursStart";
inline constexpr const char* EndName = "ActiveHoursEnd";

// A stored value as raw type and bytes, comparable (Sim::TValue is not).
struct TStored {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  bool operator==(const TStored&) const = default;
  bool operator==(const Sim::TValue& v) const { return Type == v.Type && Data == v.Data; }
};

// Values by upper-case name: the registry ignores the case of value names.
using TValues = std::map<std::string, TStored>;

struct TWorldState {
  bool KeyExists64 = false;
  TValues Bits64;
  TValues Bits32;
};

// The wanted hour, the other value's hour, the wanted hour with one bit flipped (a near
// miss that only a whole comparison tells apart), or any type and bytes.
enum class TContent { WantedHour, OtherHour, FlippedBit, Raw };

struct TOwnValue {
  bool Present = false;
  bool LowerCaseName = false;  // stored as "activehoursstart": must still be found
  TContent Content = TContent::Raw;
  int FlippedBit = 0;
  TStored Raw;  // the bytes themselves once Arrange has made them concrete
};

struct TFault {
  Sim::TCall Call = Sim::TCall::CreateKey;
  std::uint32_t Code = 0;  // never 0: a fault that fails
  std::string Name;
  int Times = 1;
};

struct TCase {
  std::int64_t UtcOffsetMs = 0;  // from 2026-01-01 00:00 UTC
  bool CentralEurope = true;
  int BiasMinutes = 0;  // used without daylight saving when not in Central Europe
  bool KeyExists = true;
  TOwnValue Own[2];  // ActiveHoursStart, ActiveHoursEnd
  std::vector<TFault> Faults;

  // Whether opening the key fails: then the update must end the process.
  bool FailingKeyOpen() const;
};

TCase DecodeCase(FuzzedDataProvider& provider);

// Starts a new simulated world holding the case; returns the present local hour.
std::uint32_t Arrange(TCase& c);

TWorldState Snapshot();
std::string Describe(const TCase& c);

// 0 for ActiveHoursStart, 1 for ActiveHoursEnd, -1 for any other name.
int OwnValueIndex(const std::string& name);
bool IsOneOfTheMessages(const std::string& text);

struct TModelResult {
  bool Exits = false;
  std::string Error;
  TValues Values;  // the 64-bit key's values afterwards
};

// How an update at that hour must end, from the writer's rules and the state before.
TModelResult Model(const TCase& c, const TWorldState& before, std::uint32_t hour);

// ASCII case folding, as the registry applies to names.
std::string Upper(const std::string& text);
std::string Lower(const std::string& text);

}  // namespace QuivFuzz
