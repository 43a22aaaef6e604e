#include "platform/ServiceApplication.h"

#include "platform/CmdLineSwitch.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/ProgramLocation.h"
#include "platform/ServiceInstaller.h"
#include "platform/SysUtils.h"

TServiceApplication* Application = nullptr;

namespace {

// How long the main thread waits, after the dispatcher has returned, for the main routine
// to finish what follows its stopped report (one event-log entry at most). A main routine
// that hangs there must not keep the process alive for good; the wait hint the service
// gives the service control manager is the time it was promised for any such step.
constexpr std::uint32_t MainRoutineEndBoundMs = 5000;

void ServiceMainEntry(const std::vector<std::string>& args) {
  Application->DispatchServiceMain(args);
}

}  // namespace

TRunMode ChooseRunMode(const std::vector<std::string>& args) {
  if (FindCmdLineSwitch(args, "INSTALL")) return TRunMode::Install;
  if (FindCmdLineSwitch(args, "UNINSTALL")) return TRunMode::Uninstall;
  if (FindCmdLineSwitch(args, "STATUS")) return TRunMode::Status;
  return TRunMode::Service;
}

TServiceApplication::TServiceApplication()
    : FEventLogger(ExtractFileName(Os::GetModuleFileName())) {}

// The modules are destroyed first, so their loggers deregister their sources before the
// application's logger does.
TServiceApplication::~TServiceApplication() { FServices.clear(); }

int TServiceApplication::Run(const std::vector<std::string>& args,
                             const std::function<int()>& report) {
  const bool silent = FindCmdLineSwitch(args, "SILENT");
  switch (ChooseRunMode(args)) {
    case TRunMode::Install:
      return RegisterServices(true, silent) ? 0 : 1;
    case TRunMode::Uninstall:
      return RegisterServices(false, silent) ? 0 : 1;
    case TRunMode::Status:
      return report();
    case TRunMode::Service:
      break;
  }
  DispatchServices();
  return 0;
}

bool TServiceApplication::RegisterServices(bool install, bool silent) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  if (!manager) RaiseLastOSError();
  bool success = true;
  for (const auto& service : FServices) {
    // The service writes under its own name, the application under the file's name.
    const std::vector<std::string> sources = {service->Name, FEventLogger.Name()};
    try {
      if (install)
        InstallService(manager, *service, sources, FEventLogger);
      else
        UninstallService(manager, *service, sources, FEventLogger);
    } catch (const std::exception& e) {
      const std::string text =
          FormatText(install ? "Service \"%s\" konnte nicht installiert werden; Fehler: \"%s\""
                             : "Service \"%s\" konnte nicht deinstalliert werden; Fehler: \"%s\"",
                     {service->DisplayName, e.what()});
      MessageDlg(text, Os::TDialogKind::Error);
      ReportFailure(text);
      success = false;
    }
  }
  if (success && !silent)
    MessageDlg(install ? "Service erfolgreich installiert" : "Service erfolgreich deinstalliert",
               Os::TDialogKind::Information);
  return success;
}

void TServiceApplication::ReportFailure(const std::string& text) {
  FEventLogger.LogMessage(text, Win::EventlogErrorType);
  // Without a standard output handle, or with a broken one, the entry is all there is.
  (void)Os::WriteStandardOutput(text + "\r\n");
}

void TServiceApplication::DispatchServices() {
  if (FServices.empty()) return;
  FMainRoutineDone = Os::CreateSignal();
  if (!Os::StartServiceCtrlDispatcher(FServices.front()->Name, &ServiceMainEntry)) {
    FEventLogger.LogMessage(SysErrorMessage(Os::LastError()));
    return;
  }
  // Windows lets the dispatcher return as soon as the stopped report is in, while the main
  // routine may still be writing its entry through the module: the module, this object and
  // their loggers must outlive that. Without a signal (none could be made) there is
  // nothing to wait on.
  if (!FMainRoutineDone || Os::WaitForSignal(FMainRoutineDone, MainRoutineEndBoundMs)) return;
  // The routine overran the bound and may still be inside the module. Returning would free
  // it under the routine; so would the orderly exit, whose static destructors and exit
  // handlers run while the routine goes on. The process ends on the spot instead, with the
  // code it would have ended with: the stop has been reported, so nothing is lost but the
  // routine's last entry.
  Os::EndProcessNow(0);
}

void TServiceApplication::DispatchServiceMain(const std::vector<std::string>& args) {
  // Declared first, so it runs last on every way out: after it nothing here touches this
  // object, which the main thread may free as soon as it sees the signal.
  struct TDone {
    const Os::TSignal& Signal;
    ~TDone() {
      if (Signal) Os::SetSignal(Signal);
    }
  } done{FMainRoutineDone};
  if (args.empty()) return;
  TService* module = nullptr;
  for (const auto& service : FServices)
    if (Os::EqualsOrdinalIgnoreCase(service->Name, args.front())) {
      module = service.get();
      break;
    }
  if (module == nullptr) return;
  const Os::Handle statusHandle =
      Os::RegisterServiceCtrlHandler(module->Name, module->GetServiceController());
  if (statusHandle == nullptr) {
    module->WriteEventLog(SysErrorMessage(Os::LastError()));
    return;
  }
  // Checked anew at every start by the service control manager: from a folder loosened since
  // /install, or swapped for a link elsewhere, the service does not start.
  if (const auto reason = StartRefusal()) {
    module->RefuseStart(statusHandle, *reason);
    return;
  }
  module->Main(statusHandle);
}
