// The model of one update, written from the writer's rules rather than from its code: the
// key is opened (or created); then each value in turn, start first, is checked and, when
// missing or different, written. Injected failures are taken as the simulation documents
// them: the first matching one, once per call, until its count is used up.
#include <optional>

#include "RegistryCase.h"

namespace QuivFuzz {

namespace {

class TFaultQueue {
 public:
  explicit TFaultQueue(std::vector<TFault> faults) : FFaults(std::move(faults)) {}

  // The failing code for this call, or nullopt when it succeeds.
  std::optional<std::uint32_t> Take(Sim::TCall call, const std::string& name) {
    for (auto it = FFaults.begin(); it != FFaults.end(); ++it) {
      if (it->Call != call || (!it->Name.empty() && Upper(it->Name) != Upper(name))) continue;
      const std::uint32_t code = it->Code;
      if (it->Times > 0 && --it->Times == 0) FFaults.erase(it);
      return code;
    }
    return std::nullopt;
  }

 private:
  std::vector<TFault> FFaults;
};

// What the read is given: a text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) in its single-byte
// form, one byte for each UTF-16 unit of its wide form; any other type as stored.
std::size_t ReadSize(const TStored& value) {
  const bool text = value.Type == 1 || value.Type == 2 || value.Type == 7;
  return text ? value.Data.size() / 2 : value.Data.size();
}

std::string Quoted(const char* format, const char* name) {
  return std::string(format) + " '" + name + "'";
}

// One value: returns the error text, empty when it holds the wanted hour afterwards.
std::string BringValue(TFaultQueue& faults, TValues& values, const char* name,
                       std::uint32_t wanted) {
  const std::string key = Upper(name);
  const TStored dword{4, {static_cast<std::uint8_t>(wanted), 0, 0, 0}};
  // A failed existence query counts as a missing value: the value is then written.
  const bool exists = !faults.Take(Sim::TCall::QueryValueExists, name) && values.count(key) == 1;
  if (exists) {
    const TStored& stored = values.at(key);
    // The read has room for four bytes: more is an error of the read itself.
    if (faults.Take(Sim::TCall::QueryValueRead, name) || ReadSize(stored) > 4)
      return Quoted("Fehler beim Holen der Daten für", name);
    if (stored.Type != 4) return Quoted("Ungültiger Datentyp für", name);
    if (stored == dword) return {};
    // Fewer than four bytes make no whole number: it differs, and is written.
  }
  if (faults.Take(Sim::TCall::SetValue, name))
    return Quoted("Fehler beim Setzen der Daten für", name);
  values[key] = dword;
  return {};
}

}  // namespace

TModelResult Model(const TCase& c, const TWorldState& before, std::uint32_t hour) {
  TModelResult result;
  result.Values = before.Bits64;
  TFaultQueue faults(c.Faults);
  if (faults.Take(Sim::TCall::CreateKey, SettingsKey)) {
    result.Exits = true;
    return result;
  }
  result.Error = BringValue(faults, result.Values, StartName, hour);
  if (result.Error.empty())
    result.Error = BringValue(faults, result.Values, EndName, (hour + 12) % 24);
  return result;
}

}  // namespace QuivFuzz
