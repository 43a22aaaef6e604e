// Fuzzes one update of the active hours against whatever the settings key holds: any
// type and bytes for the two values, and any list of injected registry failures. A
// model of the update written here from the writer's rules says how it must end; the
// simulated Windows says how it did. Besides the model, the update must never touch a
// value but its own two, and never write anything but the wanted hour.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RegistryCase.h"
#include "activehours/uServiceImpl.h"
#include "backends/sim/SimWindows.h"
#include "platform/Exceptions.h"

namespace {

using namespace QuivFuzz;

struct TOutcome {
  bool Exited = false;
  int ExitCode = 0;
  std::string Error;          // the ERegistryException's message, empty if none
  std::string Other;          // any other exception: always a finding
  TActiveHoursUpdate Update;  // what the update says it found, when it ended well
};

// On the fuzzing thread itself: an update that ends the process unwinds to here, as the
// simulation's process end does on a thread the test runs the program on.
TOutcome RunUpdate() {
  TOutcome out;
  try {
    out.Update = TQuiventhalmorServiceImpl::UpdateActiveHours();
  } catch (const Sim::TProcessEnd&) {
    out.Exited = true;
    out.ExitCode = Sim::ExitCode().value_or(-1);
  } catch (const ERegistryException& e) {
    out.Error = e.Message();
  } catch (const std::exception& e) {
    out.Other = e.what();
  } catch (...) {
    out.Other = "an exception of no known class";
  }
  return out;
}

[[noreturn]] void Fail(const TCase& c, const std::string& what) {
  std::fprintf(stderr, "registry oracle: %s\n%s", what.c_str(), Describe(c).c_str());
  std::abort();
}

void Check(bool ok, const TCase& c, const std::string& what) {
  if (!ok) Fail(c, what);
}

// The rules any update must keep, whatever the model says.
void CheckInvariants(const TCase& c, const TOutcome& out, const TWorldState& before,
                     const TWorldState& after, std::uint32_t hour) {
  Check(out.Other.empty(), c, "unexpected exception: " + out.Other);
  Check(after.Bits32 == before.Bits32, c, "the 32-bit view changed");
  const std::uint32_t wanted[2] = {hour, (hour + 12) % 24};
  for (const auto& [name, value] : after.Bits64) {
    const int own = OwnValueIndex(name);
    const auto old = before.Bits64.find(name);
    const bool changed = old == before.Bits64.end() || !(old->second == value);
    if (!changed) continue;
    Check(own >= 0, c, "a value other than the two was changed: " + name);
    Check(value == Sim::Dword(wanted[own]), c, "a value was written that is not its hour: " + name);
  }
  for (const auto& [name, value] : before.Bits64)
    Check(after.Bits64.count(name) == 1, c, "a value disappeared: " + name);
  if (out.Exited) {
    Check(out.ExitCode == 1, c, "exit with a code other than 1");
    Check(c.FailingKeyOpen(), c, "exit although the key could be opened");
    Check(after.KeyExists64 == before.KeyExists64, c,
          "the key was created by an update that ended");
    Check(after.Bits64 == before.Bits64, c, "an update that ended changed values");
  } else if (out.Error.empty()) {
    for (int i = 0; i < 2; ++i) {
      const auto it = after.Bits64.find(Upper(i == 0 ? StartName : EndName));
      Check(it != after.Bits64.end() && it->second == Sim::Dword(wanted[i]), c,
            "the update ended well but a value does not hold its hour as a 4-byte REG_DWORD");
    }
  } else {
    Check(IsOneOfTheMessages(out.Error), c, "unknown error text: " + out.Error);
  }
}

// What an update that ended well says each value held must be what the key held before it:
// a number only for a 4-byte REG_DWORD of that number, no number for a shorter one, and
// missing only for a missing value or one whose existence query a fault could fail.
void CheckFound(const TCase& c, const TOutcome& out, const TWorldState& before) {
  if (out.Exited || !out.Error.empty()) return;
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? StartName : EndName;
    const TValueFound& found = i == 0 ? out.Update.Start : out.Update.End;
    const auto it = before.Bits64.find(Upper(name));
    if (!found.Exists) {
      bool queryMayFail = false;
      for (const auto& f : c.Faults)
        if (f.Call == Sim::TCall::QueryValueExists &&
            (f.Name.empty() || Upper(f.Name) == Upper(name)))
          queryMayFail = true;
      Check(it == before.Bits64.end() || queryMayFail, c, "a value was said missing: " + name);
      continue;
    }
    Check(it != before.Bits64.end() && it->second.Type == 4, c,
          "a value was said found that was no REG_DWORD: " + name);
    const auto& data = it->second.Data;
    if (!found.Number) {
      Check(data.size() < 4, c, "a whole REG_DWORD was said to hold no number: " + name);
      continue;
    }
    Check(it->second == Sim::Dword(static_cast<std::uint32_t>(*found.Number)), c,
          "a value was said to hold another number than it held: " + name);
  }
}

void CheckAgainstModel(const TCase& c, const TOutcome& out, const TWorldState& before,
                       const TWorldState& after, std::uint32_t hour) {
  const TModelResult model = Model(c, before, hour);
  Check(out.Exited == model.Exits, c,
        model.Exits ? "the update did not end the process" : "the update ended the process");
  if (model.Exits) return;
  Check(out.Error == model.Error, c, "error '" + out.Error + "', wanted '" + model.Error + "'");
  Check(after.Bits64 == model.Values, c, "values after the update differ from the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  TCase c = DecodeCase(provider);
  const std::uint32_t hour = Arrange(c);
  const TWorldState before = Snapshot();
  const TOutcome out = RunUpdate();
  const TWorldState after = Snapshot();
  CheckInvariants(c, out, before, after, hour);
  CheckFound(c, out, before);
  CheckAgainstModel(c, out, before, after, hour);
  return 0;
}
