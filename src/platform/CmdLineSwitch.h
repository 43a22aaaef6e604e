// The program's switches: "/install", "-Silent" and the like, as the program and its
// report both read them.
#pragma once

#include <string>
#include <vector>

// Returns true iff an argument is "-" or "/" followed by the switch word, in any letter
// case; the first match answers. args[0] is the program as started and is never a switch.
bool FindCmdLineSwitch(const std::vector<std::string>& args, const std::string& word);
