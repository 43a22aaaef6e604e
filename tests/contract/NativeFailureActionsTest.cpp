// The failure actions as the Win32 backend hands them to ChangeServiceConfig2W
// (os/NativeFailureActions.h). Under Wine nothing reads them back: the boundary has no call
// that would, and the service never fails there on purpose. So the units are pinned here,
// on stand-ins that carry the field names and widths of winsvc.h's SC_ACTION and
// SERVICE_FAILURE_ACTIONSW: the reset period in seconds, each delay in milliseconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "os/NativeFailureActions.h"
#include "os/WinValues.h"

namespace {

enum TScActionType : int { ScNone = 0, ScRestart = 1 };  // SC_ACTION_TYPE

struct TScAction {  // SC_ACTION
  TScActionType Type;
  std::uint32_t Delay;
};

struct TServiceFailureActions {  // SERVICE_FAILURE_ACTIONSW
  std::uint32_t dwResetPeriod = 0xCDCDCDCD;
  wchar_t* lpRebootMsg = nullptr;
  wchar_t* lpCommand = nullptr;
  std::uint32_t cActions = 0xCDCDCDCD;
  TScAction* lpsaActions = nullptr;
};

TEST(NativeFailureActions, KeepSecondsForTheResetAndMillisecondsForEachDelay) {
  const Os::TFailureActions day{24 * 60 * 60,
                                {{Win::ScActionRestart, 60'000}, {Win::ScActionNone, 0}}};
  std::vector<TScAction> storage;
  wchar_t left[] = L"left over";
  TServiceFailureActions native;
  native.lpRebootMsg = left;
  native.lpCommand = left;
  Os::Backend::FillNativeFailureActions(day, storage, native);
  EXPECT_EQ(native.dwResetPeriod, 86'400u) << "seconds, as SERVICE_FAILURE_ACTIONSW counts them";
  EXPECT_EQ(native.lpRebootMsg, nullptr) << "null leaves the reboot message as it is";
  EXPECT_EQ(native.lpCommand, nullptr) << "and the command";
  ASSERT_EQ(native.cActions, 2u);
  ASSERT_EQ(native.lpsaActions, storage.data());
  EXPECT_EQ(native.lpsaActions[0].Type, ScRestart);
  EXPECT_EQ(native.lpsaActions[0].Delay, 60'000u) << "milliseconds, as SC_ACTION counts them";
  EXPECT_EQ(native.lpsaActions[1].Type, ScNone);
  EXPECT_EQ(native.lpsaActions[1].Delay, 0u);
}

}  // namespace
