// A change notification on the settings key, waited on in the loop's 100 ms wait: a value
// another program writes ends the wait, and the next pass updates at once instead of at the
// minute, so the service's hours are back within a pass.
#pragma once

#include <cstdint>

#include "os/Os.h"

class TSettingsWatch {
 public:
  // Waits ms, or less once a value of the settings key changed after the last Arm; true then,
  // and the watch is spent. Without a watch it waits as Sleep does.
  [[nodiscard]] bool Wait(std::uint32_t ms);

  // Called after each update, once the update's own writes are done. A watch that is spent,
  // or that the update's own writes (wrote) have set off, is cleared and asked for anew; a
  // watch still waiting is left as it is, since each request would be one more. Any failure
  // leaves the service without the watch until the next update tries again: its hours then
  // come back at the minute, as without one. Never raises.
  void Arm(bool wrote) noexcept;

 private:
  bool Watch();

  Os::TRegKey FKey;  // the settings key, opened for KEY_NOTIFY only
  Os::TSignal FSignal;
  bool FArmed = false;
};
