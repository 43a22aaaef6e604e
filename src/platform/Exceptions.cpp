#include "platform/Exceptions.h"

#include <string_view>

#include "platform/Assert.h"

std::string FormatText(const std::string& format, std::initializer_list<std::string> texts) {
  std::string result;
  std::size_t from = 0;
  for (const auto& text : texts) {
    const auto at = format.find("%s", from);
    if (at == std::string::npos) break;
    result.append(format, from, at - from).append(text);
    from = at + 2;
  }
  return result.append(format, from, std::string::npos);
}

void AssertionFailed(const char* file, int line) {
  // The message names the file alone: the build machine's folders say nothing to a reader
  // of the log.
  std::string_view name(file);
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  // "fehlges" is kept exactly as it is, misspelt: logs and filters match the text byte for byte.
  throw EAssertionFailed("Assertion fehlges (" + std::string(name) + ", Zeile " +
                         std::to_string(line) + ")");
}
