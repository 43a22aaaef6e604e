// Turns a case's words into the name gtest gives a parameterized case ("the window of 19
// hours" -> "TheWindowOf19Hours"), so that --gtest_filter runs one row of a table by what it
// says.
#pragma once

#include <cctype>
#include <string>

inline std::string CaseName(const char* words) {
  std::string name;
  bool upper = true;
  for (const char* p = words; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c)) {
      upper = true;
      continue;
    }
    name += static_cast<char>(upper ? std::toupper(c) : c);
    upper = false;
  }
  return name;
}
