// The system's texts as the program words them, the code 0 among them: a call can fail
// and leave the last error at 0, and the German system has its own text for that too.
#include "ProgramProcess.h"
#include "SimFixture.h"
#include "os/WinValues.h"
#include "platform/SysUtils.h"

namespace {

TEST(SystemErrorText, IsTheSystemsTextWithoutItsEnd) {
  const struct {
    std::uint32_t Code;
    const char* Text;     // SysErrorMessage
    const char* OSError;  // OSErrorText
  } cases[] = {
      {0, "Der Vorgang wurde erfolgreich beendet",
       "Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen"},
      {5, "Zugriff verweigert", "Systemfehler.  Code: 5.\r\nZugriff verweigert"},
      {1060, "Der angegebene Dienst ist kein installierter Dienst",
       "Systemfehler.  Code: 1060.\r\nDer angegebene Dienst ist kein installierter Dienst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(SysErrorMessage(c.Code), c.Text);
    EXPECT_EQ(OSErrorText(c.Code), c.OSError);
  }
}

class SystemErrorTextRun : public SimTest {};

// A dispatcher that fails and leaves code 0: the entry carries the system's text for it.
TEST_F(SystemErrorTextRun, DispatcherFailingWithCodeZeroLogsTheTextForZero) {
  Sim::FailCall(Sim::TCall::StartServiceCtrlDispatcher, Win::ErrorSuccess);
  TProgramProcess process({"Quiventhalmor.exe"});
  EXPECT_EQ(process.Wait(), 0);
  const auto events = Sim::Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Source, "Quiventhalmor.exe");
  EXPECT_EQ(events[0].Text, "Der Vorgang wurde erfolgreich beendet");
}

}  // namespace
