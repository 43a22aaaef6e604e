#include <functional>
#include <regex>

#include "SimFixture.h"
#include "UpdateCase.h"
#include "activehours/uServiceImpl.h"
#include "os/WinValues.h"
#include "platform/Exceptions.h"

namespace {

using Impl = TQuiventhalmorServiceImpl;

class SetActiveHours : public SimTest {};

// The line that the assertion message names, or -1 when the window was accepted.
int FailedCheckLine(int start, int end) {
  try {
    Impl::SetActiveHours(start, end);
  } catch (const EAssertionFailed& e) {
    std::smatch m;
    const std::string message = e.Message();
    EXPECT_TRUE(std::regex_match(
        message, m, std::regex(R"(Assertion fehlges \(uServiceImpl\.cpp, Zeile (\d+)\))")))
        << message;
    return std::stoi(m[1]);
  }
  return -1;
}

TEST_F(SetActiveHours, ChecksTheWindowInOrderAndOpensNothingWhenOneFails) {
  const int first = FailedCheckLine(-1, 0);
  ASSERT_GT(first, 0);
  const struct {
    int Start, End;
    int Check;  // 0: accepted, else the number of the first failing check
  } cases[] = {
      {12, 0, 0}, {0, 12, 0}, {5, 5, 0},  {13, 0, 0}, {23, 11, 0}, {0, 13, 5},
      {11, 0, 5}, {-1, 0, 1}, {24, 0, 2}, {0, -1, 3}, {0, 24, 4},  {-1, 30, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Start) + "-" + std::to_string(c.End));
    Sim::ClearCalls();
    const int line = FailedCheckLine(c.Start, c.End);
    if (c.Check == 0) {
      EXPECT_EQ(line, -1);
    } else {
      EXPECT_EQ(line, first + c.Check - 1);
      EXPECT_TRUE(Sim::Calls().empty());
    }
  }
}

TEST_F(SetActiveHours, BringsEachValueToItsHourWritingOnlyWhatDiffers) {
  using Sim::Dword;
  const auto put = PutSetting;
  const Sim::TValue qword{Win::RegQword, {9, 0, 0, 0, 0, 0, 0, 0}};
  const Sim::TValue shortDword{Win::RegDword, {9, 0}};
  const TUpdateCase cases[] = {
      {"key missing", [] {}, "", Dword(9), Dword(21), 2},
      {"both right",
       [&] {
         put("ActiveHoursStart", Dword(9));
         put("ActiveHoursEnd", Dword(21));
       },
       "", Dword(9), Dword(21), 0},
      {"end differs",
       [&] {
         put("ActiveHoursStart", Dword(9));
         put("ActiveHoursEnd", Dword(3));
       },
       "", Dword(9), Dword(21), 1},
      {"start missing", [&] { put("ActiveHoursEnd", Dword(21)); }, "", Dword(9), Dword(21), 1},
      {"start a short text", [&] { put("ActiveHoursStart", Sim::Text("a")); },
       "Ungültiger Datentyp für 'ActiveHoursStart'", Sim::Text("a"), std::nullopt, 0},
      {"start a long text", [&] { put("ActiveHoursStart", Sim::Text("nine")); },
       "Fehler beim Holen der Daten für 'ActiveHoursStart'", Sim::Text("nine"), std::nullopt, 0},
      {"start a qword", [&] { put("ActiveHoursStart", qword); },
       "Fehler beim Holen der Daten für 'ActiveHoursStart'", qword, std::nullopt, 0},
      {"start a short dword",
       [&] {
         put("ActiveHoursStart", shortDword);
         put("ActiveHoursEnd", Dword(21));
       },
       "", Dword(9), Dword(21), 1},
      {"end a text, start differs",
       [&] {
         put("ActiveHoursStart", Dword(4));
         put("ActiveHoursEnd", Sim::Text("x"));
       },
       "Ungültiger Datentyp für 'ActiveHoursEnd'", Dword(9), Sim::Text("x"), 1},
  };
  for (const auto& c : cases) CheckUpdate(c);
}

// A text fails as the single-byte read sees it: as a wrong type when its ANSI form with
// its NULs fits the four bytes of the read, as a failed read when it does not. For the end
// the start is brought to its hour first, and stays.
TEST_F(SetActiveHours, TextFailsByItsSizeInTheSingleByteRead) {
  const std::string typeError = "Ungültiger Datentyp für '";
  const std::string readError = "Fehler beim Holen der Daten für '";
  const struct {
    const char* Name;
    Sim::TValue Value;
    const std::string& Error;
  } cases[] = {
      {"empty", Sim::Text(""), typeError},
      {"one character", Sim::Text("a"), typeError},
      {"two characters", Sim::Text("ab"), typeError},
      {"three characters", Sim::Text("xyz"), typeError},
      {"four characters", Sim::Text("abcd"), readError},
      {"nine characters", Sim::Text("abcdefghi"), readError},
      {"expandable, three characters", Sim::Text("%a%", Win::RegExpandSz), typeError},
      {"expandable, four characters", Sim::Text("%ab%", Win::RegExpandSz), readError},
      {"list of one character", Sim::MultiText({"a"}), typeError},  // a NUL NUL
      {"list of two texts", Sim::MultiText({"a", ""}), typeError},  // a NUL NUL NUL
      {"list of three characters", Sim::MultiText({"ab", "c"}), readError},
  };
  for (const char* name : {"ActiveHoursStart", "ActiveHoursEnd"}) {
    const bool end = std::string(name) == "ActiveHoursEnd";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.Name);
      const TFreshWorld world;
      Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart", Sim::Dword(4));
      Sim::PlantValue(Sim::TView::Bits64, SettingsKey, name, c.Value);
      std::string error;
      try {
        Impl::UpdateActiveHours();
      } catch (const ERegistryException& e) {
        error = e.Message();
      }
      EXPECT_EQ(error, c.Error + name + "'");
      EXPECT_EQ(Stored(name)->Data, c.Value.Data);  // the text stays as it was
      EXPECT_EQ(Stored(name)->Type, c.Value.Type);
      if (end) {
        EXPECT_EQ(Sim::DwordValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart"), 9u);
      }
      EXPECT_EQ(Sim::CountCalls(Sim::TCall::SetValue), end ? 1u : 0u);
    }
  }
}

// What each value held before the call, as the caller gets it to tell another program's
// change from the service's own: a failed existence query counts as missing, as it does
// for the write.
TEST_F(SetActiveHours, TellsWhatEachValueHeldBeforeItWrote) {
  const auto put = PutSetting;
  const struct {
    const char* Name;
    std::function<void()> Arrange;
    TValueFound Start, End;
  } cases[] = {
      {"key missing", [] {}, {}, {}},
      {"both right",
       [&] {
         put("ActiveHoursStart", Sim::Dword(9));
         put("ActiveHoursEnd", Sim::Dword(21));
       },
       {true, 9},
       {true, 21}},
      {"other numbers, the start a short dword",
       [&] {
         put("ActiveHoursStart", {Win::RegDword, {9, 0}});
         put("ActiveHoursEnd", Sim::Dword(0xFFFFFFFF));
       },
       {true, std::nullopt},
       {true, -1}},
      {"the end's existence query fails",
       [&] {
         put("ActiveHoursEnd", Sim::Dword(3));
         Sim::FailCall(Sim::TCall::QueryValueExists, Win::ErrorAccessDenied, "ActiveHoursEnd");
       },
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    c.Arrange();
    const TActiveHoursUpdate update = Impl::SetActiveHours(9, 21);
    EXPECT_EQ(update.StartHour, 9);
    EXPECT_EQ(update.EndHour, 21);
    EXPECT_TRUE(update.Start == c.Start);
    EXPECT_TRUE(update.End == c.End);
  }
}

TEST_F(SetActiveHours, SteadyHourOpensReadsAndClosesButWritesNothing) {
  Impl::UpdateActiveHours();
  Sim::ClearCalls();
  Impl::UpdateActiveHours();
  const auto calls = Sim::Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].Call, Sim::TCall::CreateKey);
  EXPECT_EQ(calls[0].Detail, SettingsKey);  // resolved from the root, no leading backslash
  EXPECT_EQ(calls[0].Access, 0x2011Fu);
  EXPECT_EQ(calls[1].Call, Sim::TCall::QueryValueExists);
  EXPECT_EQ(calls[2].Call, Sim::TCall::QueryValueRead);
  EXPECT_EQ(calls[3].Call, Sim::TCall::QueryValueExists);
  EXPECT_EQ(calls[4].Call, Sim::TCall::QueryValueRead);
  EXPECT_EQ(calls[5].Call, Sim::TCall::CloseKey);
  EXPECT_FALSE(Sim::KeyExists(Sim::TView::Bits32, SettingsKey));
}

}  // namespace
