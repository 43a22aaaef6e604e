// The program entry above the platform: the backend's real entry point calls this.
#pragma once

#include <string>
#include <vector>

// args[0] is the program as started, the switches follow. Returns the process exit code.
int ProgramMain(const std::vector<std::string>& args);
