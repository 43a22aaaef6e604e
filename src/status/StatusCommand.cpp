#include "status/StatusCommand.h"

#include "os/Os.h"
#include "platform/CmdLineSwitch.h"
#include "status/StatusJson.h"
#include "status/StatusProbe.h"
#include "status/StatusVerdict.h"

int RunStatus(const std::string& serviceName, const std::vector<std::string>& args) {
  const TStatusReadings findings = ProbeStatus(serviceName);
  const TStatusReport report = JudgeStatus(findings);
  // A report the reader's pipe refuses has nowhere else to go; the exit code still tells.
  // Whoever asks for JSON reads standard output: never a dialog then.
  if (FindCmdLineSwitch(args, "JSON")) {
    (void)Os::WriteStandardOutput(ReportJson(findings, report));
    return report.ExitCode();
  }
  // A script or a deployment agent reads standard output, and a dialog there would wait
  // for an answer nobody gives: wherever output can go, even to NUL, it goes there and no
  // dialog is shown. Only a process without the handle (started from Explorer, or from cmd
  // without a redirection, as a GUI program is) has a person to show the box to.
  if (Os::HasStandardOutput())
    (void)Os::WriteStandardOutput(report.Text());
  else if (!FindCmdLineSwitch(args, "SILENT") && Os::HasInteractiveDesktop())
    Os::ShowDialog("Quiventhalmor", report.DialogText(),
                   report.Verdict == TVerdict::InEffect ? Os::TDialogKind::Information
                                                        : Os::TDialogKind::Warning);
  return report.ExitCode();
}
