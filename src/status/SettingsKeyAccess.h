// Whether the service, which runs as LocalSystem, may open the settings key the way it does to
// write the active hours, judged from the key's access list as /status reads it; or, while the
// key is missing, whether it may create it. A key it may not write ends the service's process
// at its first update, so this is a cause of its own and leads the report.
#pragma once

#include <string>
#include <vector>

#include "os/Os.h"
#include "policies/Verdicts.h"
#include "status/StatusReadings.h"

// Reads the settings key's list, or the nearest parent's while it is missing. Never raises.
TKeyAccessReading ProbeSettingsAccess(const char* settingsKey);

// How an access list answers a request for rights by a token of the given SIDs.
struct TAccessAnswer {
  bool Granted = false;
  int DenyingEntry = -1;      // the index of the entry that denied, or -1
  std::uint32_t Missing = 0;  // the rights no entry granted (or the denying entry denied)
};
TAccessAnswer AnswerOf(const Os::TFileSecurity& security, const std::vector<std::string>& sids,
                       std::uint32_t wanted);

// The finding settings-key-not-writable, when the list keeps LocalSystem out (it leads the
// report); settings-key-unchecked, which only informs, when the list could not be read.
void SettingsAccessFinding(const TStatusReadings& f, std::vector<TFinding>& out);
void SettingsAccessUnchecked(const TStatusReadings& f, std::vector<TFinding>& out);
