#include "RegistryCase.h"

#include <array>
#include <sstream>

#include "os/Os.h"

namespace QuivFuzz {

namespace {

constexpr std::int64_t MsPerYear = 366LL * 86400000;

// The types that matter most come more often; the last pick is any type at all.
constexpr std::array<std::uint32_t, 9> CommonTypes = {4, 4, 1, 3, 11, 0, 5, 2, 7};

// A fault's name: any call, each value (in either case), the key, or a neighbour.
const std::array<std::string, 6> FaultNames = {"",          StartName,  EndName, "activehoursend",
                                               SettingsKey, "Unrelated"};

constexpr std::array<std::uint32_t, 8> CommonCodes = {5, 6, 8, 234, 2, 87, 1, 0xFFFFFFFF};
constexpr std::array<int, 3> TimesChoices = {1, 2, -1};

// Values beside the two: an update must leave every one of them as it was.
const std::array<std::pair<std::string, Sim::TValue>, 3> Neighbours = {{
    {"Unrelated", Sim::Dword(77)},
    {"ActiveHoursStartX", Sim::Dword(5)},
    {"ActiveHoursEnd ", Sim::Text("padded")},
}};

TOwnValue DecodeOwn(FuzzedDataProvider& p) {
  TOwnValue v;
  v.Present = p.ConsumeBool();
  v.LowerCaseName = p.ConsumeIntegralInRange<int>(0, 7) == 0;
  v.Content = static_cast<TContent>(p.ConsumeIntegralInRange<int>(0, 3));
  v.FlippedBit = p.ConsumeIntegralInRange<int>(0, 31);
  const auto pick = p.ConsumeIntegralInRange<std::size_t>(0, CommonTypes.size());
  v.Raw.Type = pick < CommonTypes.size() ? CommonTypes[pick] : p.ConsumeIntegral<std::uint32_t>();
  v.Raw.Data = p.ConsumeBytes<std::uint8_t>(p.ConsumeIntegralInRange<std::size_t>(0, 12));
  return v;
}

TFault DecodeFault(FuzzedDataProvider& p) {
  TFault f;
  constexpr std::array<Sim::TCall, 4> calls = {Sim::TCall::CreateKey, Sim::TCall::QueryValueExists,
                                               Sim::TCall::QueryValueRead, Sim::TCall::SetValue};
  f.Call = calls[p.ConsumeIntegralInRange<std::size_t>(0, calls.size() - 1)];
  f.Name = FaultNames[p.ConsumeIntegralInRange<std::size_t>(0, FaultNames.size() - 1)];
  const auto code = p.ConsumeIntegralInRange<std::size_t>(0, CommonCodes.size());
  f.Code = code < CommonCodes.size() ? CommonCodes[code] : p.ConsumeIntegral<std::uint32_t>();
  if (f.Code == 0) f.Code = 1;
  f.Times = TimesChoices[p.ConsumeIntegralInRange<std::size_t>(0, TimesChoices.size() - 1)];
  return f;
}

const char* CallName(Sim::TCall call) {
  switch (call) {
    case Sim::TCall::CreateKey:
      return "CreateKey";
    case Sim::TCall::QueryValueExists:
      return "QueryValueExists";
    case Sim::TCall::QueryValueRead:
      return "QueryValueRead";
    case Sim::TCall::SetValue:
      return "SetValue";
    default:
      return "other";
  }
}

void DescribeValue(std::ostringstream& out, const std::string& name, const TStored& v) {
  out << "  " << name << ": type " << v.Type << ", bytes";
  for (const auto b : v.Data) out << ' ' << static_cast<unsigned>(b);
  out << '\n';
}

TValues Collect(Sim::TView view) {
  TValues values;
  for (const auto& [name, v] : Sim::Values(view, SettingsKey))
    values[Upper(name)] = {v.Type, v.Data};
  return values;
}

}  // namespace

std::string Upper(const std::string& text) {
  std::string result = text;
  for (char& ch : result)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return result;
}

bool TCase::FailingKeyOpen() const {
  for (const auto& f : Faults)
    if (f.Call == Sim::TCall::CreateKey && (f.Name.empty() || Upper(f.Name) == Upper(SettingsKey)))
      return true;
  return false;
}

TCase DecodeCase(FuzzedDataProvider& p) {
  TCase c;
  c.UtcOffsetMs = p.ConsumeIntegralInRange<std::int64_t>(0, MsPerYear);
  c.CentralEurope = p.ConsumeBool();
  c.BiasMinutes = p.ConsumeIntegralInRange<int>(-12 * 60, 14 * 60);
  c.KeyExists = p.ConsumeIntegralInRange<int>(0, 7) != 0;
  c.Own[0] = DecodeOwn(p);
  c.Own[1] = DecodeOwn(p);
  const auto faults = p.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t i = 0; i < faults && p.remaining_bytes() > 0; ++i)
    c.Faults.push_back(DecodeFault(p));
  return c;
}

std::uint32_t Arrange(TCase& c) {
  Sim::Reset();
  if (c.CentralEurope) {
    Sim::SetTimeZone(Sim::CentralEurope());
  } else {
    Sim::TTimeZone zone;
    zone.BiasMinutes = c.BiasMinutes;
    Sim::SetTimeZone(zone);
  }
  Sim::SetUtc(2026, 1, 1, 0);
  Sim::AdvanceMs(c.UtcOffsetMs);
  const std::uint32_t hour = Os::GetLocalTime().Hour;
  const std::uint32_t wanted[2] = {hour, (hour + 12) % 24};

  Sim::PlantValue(Sim::TView::Bits32, SettingsKey, StartName, Sim::Dword(99));
  Sim::PlantValue(Sim::TView::Bits32, SettingsKey, EndName, Sim::Text("x"));
  if (c.KeyExists) {
    for (const auto& [name, value] : Neighbours)
      Sim::PlantValue(Sim::TView::Bits64, SettingsKey, name, value);
    for (int i = 0; i < 2; ++i) {
      TOwnValue& own = c.Own[i];
      if (!own.Present) continue;
      if (own.Content != TContent::Raw) {
        std::uint32_t number = own.Content == TContent::OtherHour ? wanted[1 - i] : wanted[i];
        if (own.Content == TContent::FlippedBit) number ^= 1u << own.FlippedBit;
        const auto dword = Sim::Dword(number);
        own.Raw = {dword.Type, dword.Data};
      }
      const std::string name = i == 0 ? StartName : EndName;
      Sim::PlantValue(Sim::TView::Bits64, SettingsKey, own.LowerCaseName ? Lower(name) : name,
                      Sim::TValue{own.Raw.Type, own.Raw.Data});
    }
  }
  for (const auto& f : c.Faults) Sim::FailCall(f.Call, f.Code, f.Name, f.Times);
  return hour;
}

TWorldState Snapshot() {
  return {Sim::KeyExists(Sim::TView::Bits64, SettingsKey), Collect(Sim::TView::Bits64),
          Collect(Sim::TView::Bits32)};
}

std::string Describe(const TCase& c) {
  std::ostringstream out;
  out << "  utc offset " << c.UtcOffsetMs << " ms, "
      << (c.CentralEurope ? std::string("Central Europe")
                          : "bias " + std::to_string(c.BiasMinutes) + " min")
      << ", key " << (c.KeyExists ? "exists" : "missing") << '\n';
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? StartName : EndName;
    if (c.KeyExists && c.Own[i].Present)
      DescribeValue(out, c.Own[i].LowerCaseName ? Lower(name) : name, c.Own[i].Raw);
    else
      out << "  " << name << ": missing\n";
  }
  for (const auto& f : c.Faults)
    out << "  fault " << CallName(f.Call) << " '" << f.Name << "' code " << f.Code << " times "
        << f.Times << '\n';
  return out.str();
}

int OwnValueIndex(const std::string& name) {
  if (Upper(name) == Upper(StartName)) return 0;
  if (Upper(name) == Upper(EndName)) return 1;
  return -1;
}

bool IsOneOfTheMessages(const std::string& text) {
  for (const char* name : {StartName, EndName})
    for (const char* format : {"Fehler beim Holen der Daten für '", "Ungültiger Datentyp für '",
                               "Fehler beim Setzen der Daten für '"})
      if (text == std::string(format) + name + "'") return true;
  return false;
}

std::string Lower(const std::string& text) {
  std::string result = text;
  for (char& ch : result)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return result;
}

}  // namespace QuivFuzz
