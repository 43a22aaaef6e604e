// Quiventhalmor.exe /status: reports whether the service's active hours keep Windows
// Update from restarting the computer on its own, and says so to scripts by exit code.
#pragma once

#include <string>
#include <vector>

// True when args (program name first) ask for the report: STATUS is given and neither
// INSTALL nor UNINSTALL, which keep their precedence.
bool StatusRequested(const std::vector<std::string>& args);

// Reads, judges and reports; returns the exit code: 0 in effect, 1 could not be checked,
// 2 not in effect, 3 in effect but a deadline policy can force a restart.
int RunStatus(const std::string& serviceName, bool silent);
