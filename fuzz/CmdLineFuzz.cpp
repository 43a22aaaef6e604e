// Fuzzes the choice the program makes from its command line. An input is a flag byte
// followed by the argument list, NUL-separated, program name first. The expected mode
// comes from an oracle written here from the switch rules alone; the mode that was taken
// is read from the simulated Windows: what changed in its service database, which dialogs
// it showed and which of its calls were made. Any disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quiventhalmor.h"
#include "TestNames.h"
#include "backends/sim/SimWindows.h"

namespace {

constexpr const char* ServiceName = TestNames::ServiceName;

enum class TMode { Install, Uninstall, Status, Service };

struct TCase {
  bool RegisteredBefore = false;
  bool Interactive = true;
  std::vector<std::string> Args;
};

TCase Decode(const std::uint8_t* data, std::size_t size) {
  TCase c;
  if (size == 0) return c;  // no arguments at all, not even the program's name
  c.RegisteredBefore = (data[0] & 1) != 0;
  c.Interactive = (data[0] & 2) == 0;
  std::string arg;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      c.Args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  c.Args.push_back(arg);
  return c;
}

// ---- The oracle: the switch rules, written without the program's code --------------

char FoldAscii(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool MatchesSwitch(const std::string& arg, const std::string& word) {
  if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return false;
  if (arg.size() != word.size() + 1) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (FoldAscii(arg[i + 1]) != FoldAscii(word[i])) return false;
  return true;
}

bool AnyMatches(const std::vector<std::string>& args, const std::string& word) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (MatchesSwitch(args[i], word)) return true;
  return false;
}

TMode ExpectedMode(const std::vector<std::string>& args) {
  if (AnyMatches(args, "INSTALL")) return TMode::Install;
  if (AnyMatches(args, "UNINSTALL")) return TMode::Uninstall;
  if (AnyMatches(args, "STATUS")) return TMode::Status;
  return TMode::Service;
}

// ---- What the simulated Windows saw -------------------------------------------------

struct TShown {
  std::string Caption;
  std::string Text;
};

// Dialogs, or without a desktop the text that stands in for them on standard error:
// "caption: text" and a line break, where the text may hold line breaks of its own.
std::vector<TShown> Shown() {
  std::vector<TShown> shown;
  for (const auto& d : Sim::Dialogs()) shown.push_back({d.Caption, d.Text});
  std::string err = Sim::StandardError();
  if (err.empty()) return shown;
  const std::size_t colon = err.find(": ");
  if (err.back() != '\n' || colon == std::string::npos) {
    shown.push_back({"", err});  // no message of the expected form: any check fails on it
    return shown;
  }
  err.pop_back();
  shown.push_back({err.substr(0, colon), err.substr(colon + 2)});
  return shown;
}

[[noreturn]] void Fail(const TCase& c, const char* what) {
  std::fprintf(stderr, "cmdline oracle: %s\n  registered before: %d, desktop: %d, args:", what,
               c.RegisteredBefore ? 1 : 0, c.Interactive ? 1 : 0);
  for (const auto& a : c.Args) std::fprintf(stderr, " [%s]", a.c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

void Check(bool ok, const TCase& c, const char* what) {
  if (!ok) Fail(c, what);
}

void CheckRegistration(const TCase& c, TMode mode, bool silent, int exitCode) {
  const bool install = mode == TMode::Install;
  const bool registeredAfter = Sim::Services().count(ServiceName) == 1;
  Check(registeredAfter == install, c, "service database after the run");
  // Registering what is there, or removing what is not, fails whatever the switches say.
  const bool succeeds = c.RegisteredBefore != install;
  Check(exitCode == (succeeds ? 0 : 1), c, "exit code of a registration or removal");
  const auto shown = Shown();
  if (succeeds) {
    if (silent) {
      Check(shown.empty(), c, "a silent run showed something");
    } else {
      Check(shown.size() == 1, c, "a run that is not silent showed no single message");
      Check(shown[0].Caption == "Informationen", c, "caption of the success message");
      Check(shown[0].Text ==
                (install ? "Service erfolgreich installiert" : "Service erfolgreich deinstalliert"),
            c, "text of the success message");
    }
  } else {
    Check(shown.size() == 1 && shown[0].Caption == "Fehler", c, "the failure was not shown");
    const std::string start =
        std::string("Service \"") + ServiceName +
        (install ? "\" konnte nicht installiert werden" : "\" konnte nicht deinstalliert werden");
    Check(shown[0].Text.rfind(start, 0) == 0, c, "text of the failure message");
  }
}

void CheckServiceMode(const TCase& c, int exitCode) {
  Check(exitCode == 0, c, "exit code in service mode");
  Check(Sim::Services().count(ServiceName) == (c.RegisteredBefore ? 1u : 0u), c,
        "service mode changed the service database");
  Check(Shown().empty(), c, "service mode showed a message");
  // Started by hand, the dispatcher cannot connect: that is logged, nothing more.
  Check(Sim::Events().size() == 1, c, "service mode did not log the failed connection");
}

// The service is never running here (registered, it stands stopped) and standard output
// leads nowhere: the report is "not in effect", in a warning box where a desktop shows it,
// unless SILENT or JSON (which writes to standard output only) keeps the box away.
void CheckStatus(const TCase& c, bool silent, bool json, int exitCode) {
  Check(exitCode == 2, c, "exit code of the report");
  Check(Sim::Services().count(ServiceName) == (c.RegisteredBefore ? 1u : 0u), c,
        "the report changed the service database");
  Check(Sim::CountCalls(Sim::TCall::SetValue) == 0 && Sim::CountCalls(Sim::TCall::CreateKey) == 0,
        c, "the report wrote to the registry");
  const auto dialogs = Sim::Dialogs();
  const bool boxed = c.Interactive && !silent && !json;
  Check(dialogs.size() == (boxed ? 1u : 0u), c, "the report's box shown or not");
  if (boxed)
    Check(dialogs[0].Caption == "Quiventhalmor" && dialogs[0].Kind == Os::TDialogKind::Warning, c,
          "caption and icon of the report's box");
  Check(Sim::StandardError().empty() && Sim::Events().empty(), c, "the report wrote elsewhere");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TCase c = Decode(data, size);
  Sim::Reset();
  Sim::SetInteractiveDesktop(c.Interactive);
  if (c.RegisteredBefore) {
    Os::TServiceConfig config;
    config.Name = ServiceName;
    Sim::PlantService(config);
  }

  const int exitCode = ProgramMain(c.Args);

  const TMode expected = ExpectedMode(c.Args);
  const bool silent = AnyMatches(c.Args, "SILENT");
  const std::size_t creates = Sim::CountCalls(Sim::TCall::CreateService);
  const std::size_t opens = Sim::CountCalls(Sim::TCall::OpenService);
  const std::size_t dispatches = Sim::CountCalls(Sim::TCall::StartServiceCtrlDispatcher);
  Check(creates == (expected == TMode::Install ? 1u : 0u), c, "registration taken or not");
  // Removal and the report both open the service: removal to delete it, the report to query it.
  const bool opensService = expected == TMode::Uninstall || expected == TMode::Status;
  Check(opens == (opensService ? 1u : 0u), c, "removal or report taken or not");
  Check(dispatches == (expected == TMode::Service ? 1u : 0u), c, "service mode taken or not");
  if (expected == TMode::Service)
    CheckServiceMode(c, exitCode);
  else if (expected == TMode::Status)
    CheckStatus(c, silent, AnyMatches(c.Args, "JSON"), exitCode);
  else
    CheckRegistration(c, expected, silent, exitCode);
  return 0;
}
