#include "platform/CmdLineSwitch.h"

#include "os/Os.h"

bool FindCmdLineSwitch(const std::vector<std::string>& args, const std::string& word) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || (arg.front() != '-' && arg.front() != '/')) continue;
    if (Os::EqualsOrdinalIgnoreCase(arg.substr(1), word)) return true;
  }
  return false;
}
