#include "service/SettingsWatch.h"

#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"

bool TSettingsWatch::Wait(std::uint32_t ms) {
  if (!FArmed) {
    Os::Sleep(ms);
    return false;
  }
  if (!Os::SleepUnlessSignalled(FSignal, ms)) return false;
  FArmed = false;
  return true;
}

// A key deleted since it was opened takes no watch (ERROR_KEY_DELETED): it is opened again,
// once, as the update has just made it anew.
bool TSettingsWatch::Watch() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!FKey &&
        Os::OpenRegistryKey(Win::HkeyLocalMachine, WuNames::SettingsKey,
                            Win::KeyNotify | Win::KeyWow64_64Key, FKey) != Win::ErrorSuccess)
      return false;
    if (Os::WatchRegistryKey(FKey, FSignal) == Win::ErrorSuccess) return true;
    FKey.Reset();
  }
  return false;
}

void TSettingsWatch::Arm(bool wrote) noexcept {
  if (FArmed && !wrote) return;
  if (!FSignal) FSignal = Os::CreateSignal();
  if (!FSignal) return;
  Os::ResetSignal(FSignal);
  FArmed = Watch();
}
