// The program's spelling of Windows' numbers (os/WinValues.h) and the simulation's
// (sim/SimNumbers.h) are written apart, each from Microsoft's pages, so that the simulation
// cannot agree with a wrong number of the program's. Where both spell one, they must say
// the same: a row that fails names the number to look up again.
#include <gtest/gtest.h>

#include <cstdint>

#include "backends/sim/SimNumbers.h"
#include "os/WinValues.h"

namespace {

TEST(WindowsNumbers, TheProgramAndTheSimulationSpellThemAlike) {
  const struct {
    const char* Name;
    std::uint32_t Program;
    std::uint32_t Simulation;
  } numbers[] = {
      {"ErrorSuccess", Win::ErrorSuccess, Sim::Number::ErrorSuccess},
      {"ErrorFileNotFound", Win::ErrorFileNotFound, Sim::Number::ErrorFileNotFound},
      {"ErrorAccessDenied", Win::ErrorAccessDenied, Sim::Number::ErrorAccessDenied},
      {"ErrorInvalidHandle", Win::ErrorInvalidHandle, Sim::Number::ErrorInvalidHandle},
      {"ErrorNotEnoughMemory", Win::ErrorNotEnoughMemory, Sim::Number::ErrorNotEnoughMemory},
      {"ErrorInvalidParameter", Win::ErrorInvalidParameter, Sim::Number::ErrorInvalidParameter},
      {"ErrorMoreData", Win::ErrorMoreData, Sim::Number::ErrorMoreData},
      {"ErrorServiceDoesNotExist", Win::ErrorServiceDoesNotExist,
       Sim::Number::ErrorServiceDoesNotExist},
      {"ErrorFailedServiceControllerConnect", Win::ErrorFailedServiceControllerConnect,
       Sim::Number::ErrorFailedServiceControllerConnect},
      {"ErrorServiceMarkedForDelete", Win::ErrorServiceMarkedForDelete,
       Sim::Number::ErrorServiceMarkedForDelete},
      {"ErrorServiceExists", Win::ErrorServiceExists, Sim::Number::ErrorServiceExists},
      {"ErrorInvalidThreadId", Win::ErrorInvalidThreadId, Sim::Number::ErrorInvalidThreadId},
      {"ReadControl", Win::ReadControl, Sim::Number::ReadControl},
      {"HkeyLocalMachine", Win::HkeyLocalMachine, Sim::Number::HkeyLocalMachine},
      {"KeyQueryValue", Win::KeyQueryValue, Sim::Number::KeyQueryValue},
      {"KeySetValue", Win::KeySetValue, Sim::Number::KeySetValue},
      {"KeyWow64_64Key", Win::KeyWow64_64Key, Sim::Number::KeyWow64_64Key},
      {"KeyWow64_32Key", Win::KeyWow64_32Key, Sim::Number::KeyWow64_32Key},
      {"KeyRead", Win::KeyRead, Sim::Number::KeyRead},
      {"KeyWrite", Win::KeyWrite, Sim::Number::KeyWrite},
      {"RegSz", Win::RegSz, Sim::Number::RegSz},
      {"RegExpandSz", Win::RegExpandSz, Sim::Number::RegExpandSz},
      {"RegDword", Win::RegDword, Sim::Number::RegDword},
      {"RegMultiSz", Win::RegMultiSz, Sim::Number::RegMultiSz},
      {"ScManagerConnect", Win::ScManagerConnect, Sim::Number::ScManagerConnect},
      {"ScManagerEnumerateService", Win::ScManagerEnumerateService,
       Sim::Number::ScManagerEnumerateService},
      {"ScManagerAllAccess", Win::ScManagerAllAccess, Sim::Number::ScManagerAllAccess},
      {"ServiceQueryConfig", Win::ServiceQueryConfig, Sim::Number::ServiceQueryConfig},
      {"ServiceChangeConfig", Win::ServiceChangeConfig, Sim::Number::ServiceChangeConfig},
      {"ServiceQueryStatus", Win::ServiceQueryStatus, Sim::Number::ServiceQueryStatus},
      {"ServiceInterrogate", Win::ServiceInterrogate, Sim::Number::ServiceInterrogate},
      {"ServiceUserDefinedControl", Win::ServiceUserDefinedControl,
       Sim::Number::ServiceUserDefinedControl},
      {"ServiceAllAccess", Win::ServiceAllAccess, Sim::Number::ServiceAllAccess},
      {"ServiceStopped", Win::ServiceStopped, Sim::Number::ServiceStopped},
  };
  for (const auto& n : numbers) EXPECT_EQ(n.Program, n.Simulation) << n.Name;
}

}  // namespace
