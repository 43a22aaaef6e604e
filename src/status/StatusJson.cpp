#include "status/StatusJson.h"

#include "constants/OtherWriterState.h"
#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"
#include "status/JsonWriter.h"
#include "status/OtherWriterFinding.h"
#include "status/StatusVerdict.h"

namespace {

// {"name": ..., "type": "REG_DWORD" or null when missing, "size": its bytes or null when
// missing, "data": the number or null}; a value that could not be read has "error" instead
// of "data".
void Value(TJsonWriter& json, const std::string& name, const TValueRead& value) {
  json.BeginObject().Key("name").String(name).Key("type");
  if (value.Present())
    json.String(TypeName(value.Type)).Key("size").Number(value.Size);
  else
    json.Null().Key("size").Null();
  if (value.Kind == TValueRead::TKind::Refused)
    json.Key("error").Number(value.Error);
  else if (value.IsDword())
    json.Key("data").Number(value.Number);
  else
    json.Key("data").Null();
  json.EndObject();
}

void OptionalText(TJsonWriter& json, const char* key, bool present, const std::string& text) {
  json.Key(key);
  if (present)
    json.String(text);
  else
    json.Null();
}

void OptionalNumber(TJsonWriter& json, const char* key, std::optional<std::uint32_t> number) {
  json.Key(key);
  if (number)
    json.Number(*number);
  else
    json.Null();
}

void Service(TJsonWriter& json, const TStatusReadings& f) {
  const TServiceReading& s = f.Service;
  const bool registered = s.Presence == TServiceReading::TPresence::Registered;
  json.Key("service").BeginObject().Key("name").String(f.ServiceName).Key("registered");
  if (s.Presence == TServiceReading::TPresence::Unknown)
    json.Null();
  else
    json.Bool(registered);
  OptionalText(json, "state", registered && s.State, s.State ? ServiceStateName(*s.State) : "");
  OptionalText(json, "startType", registered && s.StartType,
               s.StartType ? StartTypeName(*s.StartType) : "");
  OptionalText(json, "program", registered && s.BinaryPath,
               s.BinaryPath ? ProgramOf(*s.BinaryPath) : "");
  json.Key("programIsThisExe");
  if (registered && s.BinaryPath)
    json.Bool(ProgramIsThisExe(f));
  else
    json.Null();
  // Whether the process behind a state other than stopped runs; null when not checked.
  static const char* const processWords[] = {nullptr, "runs", "gone", "unchecked"};
  const char* process = processWords[static_cast<int>(s.Process)];
  OptionalText(json, "process", registered && process != nullptr, process ? process : "");
  OptionalNumber(json, "processId",
                 registered && process != nullptr ? std::optional(s.ProcessId) : std::nullopt);
  // As the last stopped report left them; null unless the service is stopped.
  OptionalNumber(json, "win32ExitCode", registered ? s.Win32ExitCode : std::nullopt);
  OptionalNumber(json, "serviceExitCode", registered ? s.ServiceExitCode : std::nullopt);
  json.EndObject();
}

void Findings(TJsonWriter& json, const TStatusReport& report) {
  json.Key("findings").BeginArray();
  for (const TFinding& finding : report.Findings) {
    json.BeginObject()
        .Key("code")
        .String(finding.Code)
        .Key("weight")
        .String(RowOf(finding.Weight).WeightWord);
    OptionalText(json, "key", !finding.Key.empty(), "HKLM\\" + finding.Key);
    json.Key("values").BeginArray();
    for (const auto& [name, value] : finding.Values) Value(json, name, value);
    json.EndArray().Key("text").String(finding.Text).EndObject();
  }
  json.EndArray();
}

// What the service found of other programs' writes in the last 24 hours: for each value, when,
// what it held (null: no number) and how often (null: not recorded); readable false when the
// record could not be read.
void OtherWriters(TJsonWriter& json, const TStatusReadings& f) {
  json.Key("otherWriters").BeginObject().Key("key").String("HKLM\\" + OtherWriterState::Key);
  json.Key("readable").Bool(OtherWritersReadable(f));
  json.Key("writes").BeginArray();
  for (const TOtherWrite& write : RecentOtherWrites(f)) {
    json.BeginObject()
        .Key("name")
        .String(write.Name)
        .Key("foundAt")
        .String(MinuteText(write.FoundAt));
    json.Key("minutesAgo").Number(f.ClockMinute - write.FoundAt);
    OptionalNumber(json, "held", write.Held);
    OptionalNumber(json, "count", write.Count);
    json.EndObject();
  }
  json.EndArray().EndObject();
}

}  // namespace

std::string ReportJson(const TStatusReadings& findings, const TStatusReport& report) {
  using namespace WuNames;
  const TVerdictRow& row = RowOf(report.Verdict);
  TJsonWriter json;
  json.BeginObject()
      .Key("schema")
      .Number(1)
      .Key("verdict")
      .String(row.Word)
      .Key("exitCode")
      .Number(row.ExitCode)
      .Key("verdictLine")
      .String(report.VerdictLine());
  Service(json, findings);
  json.Key("activeHours").BeginObject().Key("key").String(std::string("HKLM\\") + SettingsKey);
  json.Key("values").BeginArray();
  Value(json, ActiveHoursStart, findings.Settings.Value(ActiveHoursStart));
  Value(json, ActiveHoursEnd, findings.Settings.Value(ActiveHoursEnd));
  json.EndArray().EndObject();
  OtherWriters(json, findings);
  Findings(json, report);
  json.EndObject();
  return json.Text() + "\n";
}
