// What keeps the contract and the SDK check whole as the boundary grows: every function
// os/Os.h declares is called by a row of tests/contract/OsContract.cpp, and every number of
// os/WinValues.h is held to the SDK's macro in backends/win32/SdkNumbers.cpp. A call or a
// number added without its row fails here, by its name. The files are read as text (their
// paths come from the build), with comments taken out, so that a mention in words counts
// for nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The file's lines without their // comments.
std::vector<std::string> CodeLines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find("//")));
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::ostringstream text;
  for (const auto& line : lines) text << line << '\n';
  return text.str();
}

// The names of the functions a header declares at namespace level, one a line: a line that
// opens with attributes, a return type and the name right before its parenthesis.
std::vector<std::string> Declared(const std::vector<std::string>& lines, const std::regex& form) {
  std::vector<std::string> names;
  std::smatch match;
  for (const auto& line : lines)
    if (std::regex_search(line, match, form)) names.push_back(match[1]);
  return names;
}

const std::regex FunctionLine(
    R"(^(?:\[\[\w+\]\]\s*)*(?:const\s+)?[\w:]+(?:<[\w:, ]*>)?[&*]?\s+(\w+)\()");
const std::regex NumberLine(R"(^inline constexpr std::uint\d+_t (\w+) =)");

TEST(ContractCoverage, EveryCallOfTheBoundaryHasARow) {
  const auto calls = Declared(CodeLines(QUIV_OS_H), FunctionLine);
  // A parser that finds nothing would pass whatever the rows do.
  ASSERT_GE(calls.size(), 40u) << "the declarations of " << QUIV_OS_H;
  const std::string rows = Joined(CodeLines(QUIV_CONTRACT_ROWS));
  for (const auto& call : calls)
    EXPECT_TRUE(std::regex_search(rows, std::regex("\\bOs::" + call + "\\(")))
        << "Os::" << call << " is declared in os/Os.h, but no row of " << QUIV_CONTRACT_ROWS
        << " calls it: add its row (or a row with WineDiffers and the reason)";
}

TEST(ContractCoverage, EveryWindowsNumberIsHeldToTheSdk) {
  const auto numbers = Declared(CodeLines(QUIV_WIN_VALUES), NumberLine);
  ASSERT_GE(numbers.size(), 90u) << "the numbers of " << QUIV_WIN_VALUES;
  const std::string checks = Joined(CodeLines(QUIV_SDK_NUMBERS));
  for (const auto& number : numbers)
    EXPECT_TRUE(std::regex_search(
        checks, std::regex("\\bQUIV_SDK_SAYS\\(" + number + ",|Win::" + number + "\\b")))
        << "Win::" << number << " is not held to the SDK's macro in " << QUIV_SDK_NUMBERS;
}

}  // namespace
