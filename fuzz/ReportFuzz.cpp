// Fuzzes what /status shows of what it read: any service name, program path, own file
// name, service state, start type and stop codes, any location problem with any path and
// SID, any stored active-hours values and any restart key, weighed into one report. The
// text report, the dialog's text and the JSON must hold none of the characters a terminal or
// a renderer acts on or shows as nothing (C0 but the report's own CR LF, DEL, C1, every
// format character, U+2028 and U+2029, the Hangul fillers, U+034F, the variation selectors,
// the tag characters), no combining mark after the first few of a run, and no byte that is
// no UTF-8; the text has one line a finding and the verdict's, each ended by CR LF; a parser
// reads the JSON back and finds the program path as it was. The list of those characters is
// tests/support/HiddenCharacters.h, apart from the program's own.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "HiddenCharacters.h"
#include "os/WinValues.h"
#include "status/StatusJson.h"
#include "status/StatusVerdict.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "ReportFuzz: %s\n%s\n", what, output.c_str());
  std::abort();
}

// Fails unless the text is UTF-8 (as the parser judges it) and every character the list
// names is one of the line breaks allowed: CR LF pairs, or the one LF that ends JSON.
void CheckShown(const std::string& text, const char* what, bool crLf) {
  try {
    (void)nlohmann::json(text).dump();
  } catch (const nlohmann::json::type_error&) {
    Fail("no UTF-8", text);
  }
  const auto lineBreak = [crLf](const std::string& t, std::size_t i) {
    if (!crLf) return t[i] == '\n' && i + 1 == t.size();
    return (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ||
           (t[i] == '\n' && i > 0 && t[i - 1] == '\r');
  };
  if (TestNames::AnyHidden(text, lineBreak)) Fail(what, text);
}

std::string AnyText(FuzzedDataProvider& p) { return p.ConsumeRandomLengthString(80); }

std::optional<std::uint32_t> MaybeNumber(FuzzedDataProvider& p) {
  if (!p.ConsumeBool()) return std::nullopt;
  return p.ConsumeIntegralInRange<std::uint32_t>(0, 9) < 8
             ? p.ConsumeIntegralInRange<std::uint32_t>(0, 8)
             : p.ConsumeIntegral<std::uint32_t>();
}

TServiceReading AnyService(FuzzedDataProvider& p) {
  TServiceReading s;
  s.Presence = static_cast<TServiceReading::TPresence>(p.ConsumeIntegralInRange<int>(0, 2));
  s.Error = p.ConsumeIntegral<std::uint32_t>();
  s.State = MaybeNumber(p);
  s.StateError = p.ConsumeIntegral<std::uint32_t>();
  s.Win32ExitCode = p.ConsumeBool() ? std::optional<std::uint32_t>(Win::ErrorServiceSpecificError)
                                    : MaybeNumber(p);
  s.ServiceExitCode = MaybeNumber(p);
  s.StartType = MaybeNumber(p);
  if (p.ConsumeBool()) s.BinaryPath = AnyText(p);
  s.ConfigError = p.ConsumeIntegral<std::uint32_t>();
  return s;
}

TValueRead AnyValue(FuzzedDataProvider& p) {
  TValueRead v;
  v.Kind = static_cast<TValueRead::TKind>(p.ConsumeIntegralInRange<int>(0, 3));
  v.Number = p.ConsumeIntegralInRange<std::uint32_t>(0, 30);
  v.Type = p.ConsumeIntegralInRange<std::uint32_t>(0, 12);
  v.Error = p.ConsumeIntegral<std::uint32_t>();
  v.Size = p.ConsumeIntegral<std::uint32_t>();
  v.StopsService = p.ConsumeBool();
  return v;
}

TStatusReadings AnyReadings(FuzzedDataProvider& p) {
  TStatusReadings f;
  f.ServiceName = AnyText(p);
  f.ThisExe = AnyText(p);
  f.Service = AnyService(p);
  f.Settings.Error = p.ConsumeBool() ? 0 : p.ConsumeIntegral<std::uint32_t>();
  for (const char* name : {"ActiveHoursStart", "ActiveHoursEnd"})
    if (p.ConsumeBool()) f.Settings.Values[name] = AnyValue(p);
  f.RebootRequired = p.ConsumeBool() ? 0 : p.ConsumeIntegral<std::uint32_t>();
  f.LocationChecked = p.ConsumeBool();
  if (p.ConsumeBool()) {
    TLocationProblem problem;
    problem.Kind = static_cast<TLocationProblem::TKind>(p.ConsumeIntegralInRange<int>(0, 6));
    problem.Path = AnyText(p);
    problem.IsFile = p.ConsumeBool();
    problem.Sid = AnyText(p);
    problem.Right = 1u << p.ConsumeIntegralInRange<int>(0, 31);
    problem.Error = p.ConsumeIntegral<std::uint32_t>();
    problem.DriveType = p.ConsumeIntegralInRange<std::uint32_t>(0, 7);
    f.LocationProblem = problem;
  }
  f.Hour = p.ConsumeIntegralInRange<int>(0, 23);
  f.Minute = p.ConsumeIntegralInRange<int>(0, 59);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const TStatusReadings readings = AnyReadings(provider);
  const TStatusReport report = JudgeStatus(readings);

  const std::string text = report.Text();
  CheckShown(text, "a hidden character raw in the text report", true);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  if (lines != report.Findings.size() + 1 || text.size() < 2 ||
      text.substr(text.size() - 2) != "\r\n")
    Fail("the text report's lines are not one a finding and the verdict's", text);
  CheckShown(report.DialogText(), "a hidden character raw in the dialog", true);

  const std::string json = ReportJson(readings, report);
  CheckShown(json, "a hidden character raw in the JSON", false);
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception&) {
    Fail("the parser refuses the JSON report", json);
  }
  const auto& program = parsed.at("service").at("program");
  const bool registered = readings.Service.Presence == TServiceReading::TPresence::Registered;
  if (registered && readings.Service.BinaryPath) {
    const std::string given = ProgramOf(*readings.Service.BinaryPath);
    bool wellFormed = true;
    try {
      (void)nlohmann::json(given).dump();
    } catch (const nlohmann::json::type_error&) {
      wellFormed = false;
    }
    if (wellFormed && program.get<std::string>() != given)
      Fail("the JSON's program path is not the registered one", json);
  }
  return 0;
}
