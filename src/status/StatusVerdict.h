// From findings to what /status says: the service's and the stored hours' findings, the
// policies' (PolicyRules.h), whether a restart is pending, and the verdict they weigh to.
#pragma once

#include <cstdint>
#include <string>

#include "status/StatusReadings.h"
#include "status/StatusReport.h"

TStatusReport JudgeStatus(const TStatusReadings& findings);

// The words the report uses, also in its JSON form.
std::string ServiceStateName(std::uint32_t state);   // "running", "start pending", ...
std::string StartTypeName(std::uint32_t startType);  // "automatic start", ...
// The program part of a registered command line.
std::string ProgramOf(const std::string& commandLine);
bool ProgramIsThisExe(const TStatusReadings& findings);
