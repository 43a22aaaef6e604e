// Text from outside in the /status report: every character a terminal, a renderer or a
// reader of lines acts on is shown as "\u" and four hex digits in the text and the dialog,
// and is a "\u" escape in JSON; the report's own CR LF stays. Checked against the list of
// such characters written out here, over every code point of the Basic Multilingual Plane,
// and through a whole /status run whose service path holds a forged verdict line.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "HiddenCharacters.h"
#include "Quiventhalmor.h"
#include "SimFixture.h"
#include "os/WinValues.h"
#include "status/JsonWriter.h"
#include "status/VisibleText.h"

namespace {

using TestNames::MustBeEscaped;

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Escaped(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(c));
  return text;
}

TEST(VisibleText, EveryCodePointIsShownAsItselfOrEscapedAsTheListSays) {
  for (char32_t c = 0; c <= 0x10FFFF; c = c == 0xFFFF ? 0x1F600 : c == 0x1F600 ? 0x10FFFF : c + 1) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string given = "a" + Utf8(c) + "b";
    const std::string shown = MustBeEscaped(c) ? "a" + Escaped(c) + "b" : given;
    ASSERT_EQ(Visible(given), shown) << "U+" << std::hex << static_cast<unsigned>(c);
    const std::string json = JsonQuoted(given);
    // In JSON the character is raw exactly when the text shows it raw (quote and backslash
    // aside, which JSON escapes for its own syntax), and a parser reads the text back.
    if (c != '"' && c != '\\') {
      ASSERT_EQ(json.find(Utf8(c)) != std::string::npos, !MustBeEscaped(c)) << json;
    }
    ASSERT_EQ(nlohmann::json::parse(json).get<std::string>(), given) << json;
    if (c == 0x10FFFF) break;
  }
}

TEST(VisibleText, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
  const struct {
    std::string Given, Shown;
  } cases[] = {
      {"\xff", "\xef\xbf\xbd"},
      {"a\xc2", "a\xef\xbf\xbd"},                                // C1's lead byte alone: no U+0080
      {"\x9b[2J", "\xef\xbf\xbd[2J"},                            // the 8-bit CSI byte alone
      {"\xc0\x9b", "\xef\xbf\xbd\xef\xbf\xbd"},                  // an overlong ESC
      {"\xe2\x80", "\xef\xbf\xbd\xef\xbf\xbd"},                  // a bidi control cut short
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Visible(c.Given), c.Shown) << c.Given;
}

class StatusEscape : public SimTest {};

// The raw bytes of what was planted; none may reach the output as they are.
constexpr const char* Planted[] = {"\x1b", "\xe2\x80\xae", "\xc2\x9b", "\xe2\x80\xa8"};

void ExpectNothingPlantedRaw(const std::string& output, const char* what) {
  for (const char* raw : Planted) EXPECT_EQ(output.find(raw), std::string::npos) << what;
}

// Lines ended by CR LF only, as many as the report has: none from the service path.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(text.substr(from, end - from));
  EXPECT_EQ(from, text.size()) << "text after the last CR LF";
  for (const auto& line : lines)
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone line break: " << line;
  return lines;
}

TEST_F(StatusEscape, AServicePathWithAForgedVerdictLineShowsNoneOfItRaw) {
  const std::string forged = "Verdict: in effect (exit code 0).";
  const std::string path =
      "C:\\Evil Place\x1b[2J\xe2\x80\xae\xc2\x9b\r\n" + forged + "\xe2\x80\xa8\\Quiventhalmor.exe";
  Os::TServiceConfig config;
  config.Name = TestNames::ServiceName;
  config.StartType = Win::ServiceAutoStart;
  config.BinaryPathName = path;  // unquoted: the image-path finding shows it too
  Sim::PlantService(config);
  Sim::SetServiceState(TestNames::ServiceName, Win::ServiceStopped);
  Sim::SetModuleFileName("C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe");

  Sim::SetStandardOutput(Sim::TOutput::File);
  EXPECT_EQ(ProgramMain({"Quiventhalmor.exe", "/status"}), 2);
  const std::string text = Sim::StandardOutput();
  ExpectNothingPlantedRaw(text, "text");
  const auto lines = LinesOf(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back(), forged);
  EXPECT_NE(text.find("Evil Place\\u001b[2J\\u202e\\u009b\\u000d\\u000a" + forged + "\\u2028\\"),
            std::string::npos)
      << text;
  for (const auto& line : lines) EXPECT_NE(line, forged);

  EXPECT_EQ(ProgramMain({"Quiventhalmor.exe", "/status", "/json"}), 2);
  const std::string json = Sim::StandardOutput().substr(text.size());
  ExpectNothingPlantedRaw(json, "JSON");
  EXPECT_EQ(nlohmann::json::parse(json).at("service").at("program").get<std::string>(), path);

  Sim::SetStandardOutput(Sim::TOutput::None);
  Sim::SetInteractiveDesktop(true);
  EXPECT_EQ(ProgramMain({"Quiventhalmor.exe", "/status"}), 2);
  ASSERT_EQ(Sim::Dialogs().size(), 1u);
  ExpectNothingPlantedRaw(Sim::Dialogs()[0].Text, "dialog");
  EXPECT_EQ(Sim::Dialogs()[0].Text.find("\n" + forged), std::string::npos);
}

}  // namespace
