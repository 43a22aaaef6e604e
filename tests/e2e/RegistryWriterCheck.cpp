// The active-hours writer against the real registry: each case lays out the two values
// (or leaves them out), runs SetActiveHours, and compares what the key then holds, byte
// for byte, with what must be there. A neighbour value in the key must survive every
// case, and nothing may appear in the 32-bit view. Prints one line per case and a
// closing "N passed, N failed"; the exit code is the number of failures.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "TestNames.h"
#include "activehours/uServiceImpl.h"
// The project headers first: they must not see the macros of <windows.h>.
#include "ClientCommon.h"

namespace {

using client::WriteLine;

constexpr const wchar_t* SettingsKey = TestNames::SettingsKeyW;
constexpr const wchar_t* NeighbourName = L"QuiventhalmorE2eNeighbour";

struct TValue {
  DWORD Type = REG_NONE;
  std::vector<BYTE> Data;
  bool operator==(const TValue&) const = default;
};
using TSlot = std::optional<TValue>;  // empty: the value does not exist

TValue Dword(std::uint32_t n) {
  return {REG_DWORD,
          {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
           static_cast<BYTE>(n >> 24)}};
}

// A text with its NUL as the wide forms store it; a REG_MULTI_SZ gets the list's closing
// NUL too (pass the texts joined by NULs).
TValue Sz(const std::wstring& text, DWORD type = REG_SZ) {
  TValue value{type, {}};
  const std::wstring stored = type == REG_MULTI_SZ ? text + L'\0' + L'\0' : text + L'\0';
  for (const wchar_t c : stored) {
    value.Data.push_back(static_cast<BYTE>(c & 0xFF));
    value.Data.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
  }
  return value;
}

client::TKey OpenSettings(REGSAM view) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return client::TKey(key);
}

TSlot Read(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  TValue value{type, std::vector<BYTE>(size)};
  if (RegQueryValueExW(key, name, nullptr, &type, value.Data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  value.Data.resize(size);
  return value;
}

void Write(HKEY key, const wchar_t* name, const TSlot& slot) {
  if (!slot) {
    RegDeleteValueW(key, name);
    return;
  }
  RegSetValueExW(key, name, 0, slot->Type, slot->Data.data(),
                 static_cast<DWORD>(slot->Data.size()));
}

std::string Describe(const TSlot& slot) {
  if (!slot) return "absent";
  std::string text = "type " + std::to_string(slot->Type) + " bytes";
  for (const BYTE b : slot->Data) text += " " + std::to_string(b);
  return text;
}

struct TCase {
  const char* Name;
  TSlot StartBefore, EndBefore;
  int Start, End;
  TSlot StartAfter, EndAfter;
  std::string Error;  // the start of the expected error text; empty: none expected
};

std::vector<TCase> Cases() {
  const std::string typeError = "Ungültiger Datentyp für '";
  const std::string readError = "Fehler beim Holen der Daten für '";
  return {
      {"absent values are created", {}, {}, 3, 15, Dword(3), Dword(15), ""},
      {"differing values are corrected", Dword(7), Dword(19), 3, 15, Dword(3), Dword(15), ""},
      {"equal values stay", Dword(3), Dword(15), 3, 15, Dword(3), Dword(15), ""},
      {"only the end differs", Dword(3), Dword(16), 3, 15, Dword(3), Dword(15), ""},
      {"a two-byte DWORD is rewritten whole", TValue{REG_DWORD, {3, 0}}, Dword(15), 3, 15, Dword(3),
       Dword(15), ""},
      // A text fits the four-byte read as its single-byte form does: up to three characters
      // and the NUL.
      {"an empty string is a type error", Sz(L""), Dword(19), 3, 15, Sz(L""), Dword(19),
       typeError + "ActiveHoursStart'"},
      {"a one-character string is a type error", Sz(L"x"), Dword(19), 3, 15, Sz(L"x"), Dword(19),
       typeError + "ActiveHoursStart'"},
      {"a two-character string is a type error", Sz(L"ab"), Dword(19), 3, 15, Sz(L"ab"), Dword(19),
       typeError + "ActiveHoursStart'"},
      {"a three-character string is a type error", Sz(L"xyz"), Dword(19), 3, 15, Sz(L"xyz"),
       Dword(19), typeError + "ActiveHoursStart'"},
      {"a four-character string cannot be read", Sz(L"abcd"), Dword(19), 3, 15, Sz(L"abcd"),
       Dword(19), readError + "ActiveHoursStart'"},
      {"a short string list is a type error", Sz(L"a", REG_MULTI_SZ), Dword(19), 3, 15,
       Sz(L"a", REG_MULTI_SZ), Dword(19), typeError + "ActiveHoursStart'"},
      {"a longer string list cannot be read", Sz(std::wstring(L"ab\0c", 4), REG_MULTI_SZ),
       Dword(19), 3, 15, Sz(std::wstring(L"ab\0c", 4), REG_MULTI_SZ), Dword(19),
       readError + "ActiveHoursStart'"},
      {"a three-character end fails after the start was set", Dword(7), Sz(L"xyz"), 3, 15, Dword(3),
       Sz(L"xyz"), typeError + "ActiveHoursEnd'"},
      {"a four-character end fails after the start was set", Dword(7), Sz(L"abcd"), 3, 15, Dword(3),
       Sz(L"abcd"), readError + "ActiveHoursEnd'"},
      {"a QWORD cannot be read", TValue{REG_QWORD, {3, 0, 0, 0, 0, 0, 0, 0}}, Dword(19), 3, 15,
       TValue{REG_QWORD, {3, 0, 0, 0, 0, 0, 0, 0}}, Dword(19), readError + "ActiveHoursStart'"},
      {"a binary end fails after the start was set", Dword(7), TValue{REG_BINARY, {15, 0, 0, 0}}, 3,
       15, Dword(3), TValue{REG_BINARY, {15, 0, 0, 0}}, typeError + "ActiveHoursEnd'"},
      {"a window over twelve hours writes nothing", Dword(7), Dword(19), 0, 13, Dword(7), Dword(19),
       "Assertion"},
      {"an hour out of range writes nothing", {}, {}, 24, 12, {}, {}, "Assertion"},
  };
}

// Empty when the case held, else what was wrong.
std::string RunCase(HKEY key, const TCase& c) {
  const TValue neighbour = Sz(L"bleibt");
  Write(key, NeighbourName, neighbour);
  Write(key, L"ActiveHoursStart", c.StartBefore);
  Write(key, L"ActiveHoursEnd", c.EndBefore);
  std::string error;
  try {
    TQuiventhalmorServiceImpl::SetActiveHours(c.Start, c.End);
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::string wrong;
  if (c.Error.empty() ? !error.empty() : error.rfind(c.Error, 0) != 0)
    wrong += " error \"" + error + "\", wanted \"" + c.Error + "\";";
  if (const TSlot start = Read(key, L"ActiveHoursStart"); start != c.StartAfter)
    wrong += " start " + Describe(start) + ", wanted " + Describe(c.StartAfter) + ";";
  if (const TSlot end = Read(key, L"ActiveHoursEnd"); end != c.EndAfter)
    wrong += " end " + Describe(end) + ", wanted " + Describe(c.EndAfter) + ";";
  if (Read(key, NeighbourName) != neighbour) wrong += " the neighbour value changed;";
  return wrong;
}

// The hour is read before and after, so a run across a full hour accepts either.
std::string CheckUpdateActiveHours(HKEY key) {
  Write(key, L"ActiveHoursStart", {});
  Write(key, L"ActiveHoursEnd", {});
  SYSTEMTIME before{}, after{};
  GetLocalTime(&before);
  TQuiventhalmorServiceImpl::UpdateActiveHours();
  GetLocalTime(&after);
  for (const WORD hour : {before.wHour, after.wHour}) {
    if (Read(key, L"ActiveHoursStart") == TSlot(Dword(hour)) &&
        Read(key, L"ActiveHoursEnd") == TSlot(Dword((hour + 12u) % 24u)))
      return {};
  }
  return " start " + Describe(Read(key, L"ActiveHoursStart")) + ", end " +
         Describe(Read(key, L"ActiveHoursEnd")) + ", local hour " + std::to_string(before.wHour);
}

std::string CheckNothingInThe32BitView() {
  const client::TKey view32 = OpenSettings(KEY_WOW64_32KEY);
  if (!view32) return " the 32-bit view of the key cannot be opened";
  std::string wrong;
  for (const wchar_t* name : {L"ActiveHoursStart", L"ActiveHoursEnd"})
    if (const TSlot slot = Read(view32.get(), name))
      wrong += " " + client::Narrow(name) + " is there: " + Describe(slot) + ";";
  return wrong;
}

}  // namespace

int main() {
  const client::TKey key = OpenSettings(KEY_WOW64_64KEY);
  if (!key) {
    WriteLine("FAIL: the settings key cannot be opened");
    return 1;
  }
  int passed = 0;
  int failed = 0;
  const auto report = [&](const std::string& name, const std::string& wrong) {
    (wrong.empty() ? passed : failed) += 1;
    WriteLine((wrong.empty() ? "ok   " : "FAIL ") + name + (wrong.empty() ? "" : ":" + wrong));
  };
  for (const TCase& c : Cases()) report(c.Name, RunCase(key.get(), c));
  report("UpdateActiveHours stores the present local hour", CheckUpdateActiveHours(key.get()));
  report("nothing lands in the 32-bit view", CheckNothingInThe32BitView());
  Write(key.get(), NeighbourName, {});
  WriteLine(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed");
  return failed;
}
