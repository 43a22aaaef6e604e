// The program entry: one program file registers the service, removes it, runs as it, or
// reports whether it protects the computer.
#include "Quiventhalmor.h"

#include <exception>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/ServiceApplication.h"
#include "platform/SysUtils.h"
#include "service/MainFM.h"
#include "status/StatusCommand.h"

namespace {

// Shows the top-level error box, which names the error class, the program and the message.
// For a failed /install or /uninstall it also reports the same text where no dialog is seen.
void ShowException(const char* className, const std::string& message,
                   const std::vector<std::string>& args, TServiceApplication& application) {
  const std::string text = "Exception " + std::string(className) + " in Modul " +
                           ExtractFileName(Os::GetModuleFileName()) + ".\r\n\r\n" + message;
  ShowMessageBox("Anwendungsfehler", text, Os::TDialogKind::Error);
  const TRunMode mode = ChooseRunMode(args);
  if (mode == TRunMode::Install || mode == TRunMode::Uninstall) application.ReportFailure(text);
}

}  // namespace

int ProgramMain(const std::vector<std::string>& args) {
  TServiceApplication application;
  Application = &application;
  struct TClear {
    ~TClear() {
      ServiceInstance = nullptr;
      Application = nullptr;
    }
  } clear;
  try {
    ServiceInstance = application.CreateService<TQuiventhalmorService>();
    const std::string& serviceName = ServiceInstance->Name;
    // A failed registration or removal ends with 1, so a deployment script learns of it.
    return application.Run(args, [&] { return RunStatus(serviceName, args); });
  } catch (const Exception& e) {
    ShowException(e.ClassName(), e.Message(), args, application);
  } catch (const std::exception& e) {
    ShowException("Exception", e.what(), args, application);
  }
  return 1;
}
