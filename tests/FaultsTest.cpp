// Every registry call of an update failing in turn, with several error codes: the update
// ends with the message for that call and value, or ends the process for the key, and
// touches nothing it was not already allowed to write.
#include <string>

#include "SimFixture.h"
#include "UpdateCase.h"
#include "activehours/uServiceImpl.h"
#include "os/WinValues.h"
#include "platform/Exceptions.h"

namespace {

using Sim::Dword;
using Sim::TCall;

struct TEnd {
  std::optional<int> ExitCode;
  std::string Error;
};

// On a thread of the world, so that an update that ends the process can be seen doing so.
TEnd RunUpdate() {
  TEnd end;
  end.ExitCode = Sim::RunUntilExit([&end] {
    try {
      TQuiventhalmorServiceImpl::UpdateActiveHours();
    } catch (const ERegistryException& e) {
      end.Error = e.Message();
    }
  });
  return end;
}

std::map<std::string, std::vector<std::uint8_t>> Bytes(Sim::TView view) {
  std::map<std::string, std::vector<std::uint8_t>> bytes;
  for (const auto& [name, value] : Sim::Values(view, SettingsKey)) {
    EXPECT_EQ(value.Type, Win::RegDword) << name;
    bytes[name] = value.Data;
  }
  return bytes;
}

class UpdateFaults : public SimTest {
 protected:
  // Both values stored, both wrong for 09:30: an update makes every call once.
  static void Arrange() {
    Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart", Dword(3));
    Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursEnd", Dword(15));
    Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "Unrelated", Dword(77));
    Sim::PlantValue(Sim::TView::Bits32, SettingsKey, "ActiveHoursStart", Dword(4));
  }
};

TEST_F(UpdateFaults, EachRegistryCallFailingGivesItsOwnEndAndChangesNothingElse) {
  const std::string start = "ActiveHoursStart";
  const std::string end = "ActiveHoursEnd";
  const struct {
    TCall Call;
    std::string Name;  // the value the failure is aimed at; the key for CreateKey
    bool Exits;
    std::string Error;
    std::uint32_t Start, End;  // afterwards
  } cases[] = {
      {TCall::CreateKey, SettingsKey, true, "", 3, 15},
      // A failed existence query counts as a missing value: it is written without a read.
      {TCall::QueryValueExists, start, false, "", 9, 21},
      {TCall::QueryValueRead, start, false, "Fehler beim Holen der Daten für '" + start + "'", 3,
       15},
      {TCall::SetValue, start, false, "Fehler beim Setzen der Daten für '" + start + "'", 3, 15},
      {TCall::QueryValueExists, end, false, "", 9, 21},
      {TCall::QueryValueRead, end, false, "Fehler beim Holen der Daten für '" + end + "'", 9, 15},
      {TCall::SetValue, end, false, "Fehler beim Setzen der Daten für '" + end + "'", 9, 15},
  };
  const std::uint32_t codes[] = {Win::ErrorAccessDenied,    Win::ErrorInvalidHandle,
                                 Win::ErrorNotEnoughMemory, Win::ErrorMoreData,
                                 Win::ErrorFileNotFound,    Win::ErrorInvalidParameter};
  for (const auto& c : cases) {
    for (const std::uint32_t code : codes) {
      SCOPED_TRACE(c.Name + " call " + std::to_string(static_cast<int>(c.Call)) + " code " +
                   std::to_string(code));
      const TFreshWorld world;
      Arrange();
      Sim::FailCall(c.Call, code, c.Name);
      const TEnd result = RunUpdate();
      EXPECT_EQ(result.ExitCode, c.Exits ? std::optional<int>(1) : std::nullopt);
      EXPECT_EQ(result.Error, c.Error);
      EXPECT_EQ(Bytes(Sim::TView::Bits64),
                (std::map<std::string, std::vector<std::uint8_t>>{{start, Dword(c.Start).Data},
                                                                  {end, Dword(c.End).Data},
                                                                  {"Unrelated", Dword(77).Data}}));
      EXPECT_EQ(Bytes(Sim::TView::Bits32),
                (std::map<std::string, std::vector<std::uint8_t>>{{start, Dword(4).Data}}));
      EXPECT_TRUE(Sim::Events().empty());
      std::size_t reads = 0;
      for (const auto& call : Sim::Calls())
        if (call.Call == TCall::QueryValueRead && call.Detail == c.Name) ++reads;
      EXPECT_EQ(reads, c.Call == TCall::QueryValueExists || c.Call == TCall::CreateKey ? 0u : 1u);
    }
  }
}

// Faults from other starting points: no values yet, or both already right.
TEST_F(UpdateFaults, FailedWriteOrExistenceQueryFromOtherValuesEndsAsItsOwnCallDoes) {
  using Sim::Dword;
  const auto put = PutSetting;
  const TUpdateCase cases[] = {
      {"writing the start fails",
       [] { Sim::FailCall(Sim::TCall::SetValue, Win::ErrorAccessDenied, "ActiveHoursStart"); },
       "Fehler beim Setzen der Daten für 'ActiveHoursStart'", std::nullopt, std::nullopt, 1},
      {"writing the end fails",
       [] { Sim::FailCall(Sim::TCall::SetValue, Win::ErrorAccessDenied, "ActiveHoursEnd"); },
       "Fehler beim Setzen der Daten für 'ActiveHoursEnd'", Dword(9), std::nullopt, 2},
      {"existence query fails",
       [&] {
         put("ActiveHoursStart", Dword(9));
         put("ActiveHoursEnd", Dword(21));
         Sim::FailCall(Sim::TCall::QueryValueExists, Win::ErrorAccessDenied, "ActiveHoursStart");
       },
       "", Dword(9), Dword(21), 1},
  };
  for (const auto& c : cases) CheckUpdate(c);
}

// A key that cannot be opened ends the process there: once refused, it is not tried
// again, nothing is made or closed, and the update never returns to its caller.
TEST_F(UpdateFaults, KeyThatCannotBeOpenedEndsTheProcessWithCodeOne) {
  Sim::FailCall(Sim::TCall::CreateKey, Win::ErrorAccessDenied);
  bool returned = false;
  const auto exitCode = Sim::RunUntilExit([&returned] {
    TQuiventhalmorServiceImpl::UpdateActiveHours();
    returned = true;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_FALSE(Sim::KeyExists(Sim::TView::Bits64, SettingsKey));
  EXPECT_FALSE(Sim::KeyExists(Sim::TView::Bits32, SettingsKey));
  EXPECT_TRUE(Sim::Events().empty());
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::CreateKey), 1u);
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::CloseKey), 0u);
  EXPECT_FALSE(returned);
}

// Found by fuzzing: a value that holds no bytes at all. Reading it copied from the
// simulated registry's empty buffer, a null pointer, which the undefined-behaviour
// checks stop at. The value must count as no whole number and be written.
TEST_F(UpdateFaults, EmptyDwordIsWrittenWithoutAnyReadError) {
  Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart",
                  Sim::TValue{Win::RegDword, {}});
  EXPECT_EQ(RunUpdate().Error, "");
  EXPECT_EQ(Stored("ActiveHoursStart")->Data, Dword(9).Data);
}

}  // namespace
