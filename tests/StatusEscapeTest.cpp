// Text from outside in the /status report: every character a terminal, a renderer or a
// reader of lines acts on, or that shows as nothing, is shown as "\u" and four hex digits in
// the text and the dialog (a character past U+FFFF as its UTF-16 pair), and is a "\u" escape
// in JSON; so is each combining mark after the first few of a run; the report's own CR LF
// stays. Checked against the list of such characters in tests/support/HiddenCharacters.h,
// over every code point of the first two planes and of the tags' and variation selectors'
// plane, and through a whole /status run whose service path holds a forged verdict line.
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
  if (c <= 0xFFFF) {
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(c));
  } else {
    const unsigned above = static_cast<unsigned>(c) - 0x10000;
    std::snprintf(text, sizeof text, "\\u%04x\\u%04x", 0xD800 + (above >> 10),
                  0xDC00 + (above & 0x3FF));
  }
  return text;
}

// The next code point the walk over every character looks at.
char32_t NextChecked(char32_t c) {
  if (c == 0x1FFFF) return 0xE0000;
  if (c == 0xE0FFF) return 0x10FFFF;
  return c + 1;
}

TEST(VisibleText, EveryCodePointIsShownAsItselfOrEscapedAsTheListSays) {
  for (char32_t c = 0; c <= 0x10FFFF; c = NextChecked(c)) {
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
      // Lead bytes of five- and six-byte forms past U+10FFFF that UTF-8 no longer has.
      {"\xf5\x80\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf6\x80\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf7\xbf\xbf\xbf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(Visible(c.Given), c.Shown) << c.Given;
}

// A run of combining marks shows its first few; each mark after them is escaped, in the
// text and in JSON alike, and a character that is no mark ends the run.
TEST(VisibleText, ARunOfCombiningMarksShowsOnlyItsFirstFew) {
  const std::string acute = "\xcc\x81";  // U+0301
  const auto marks = [&acute](int n) {
    std::string run;
    for (int k = 0; k < n; ++k) run += acute;
    return run;
  };
  const struct {
    const char* Name;
    std::string Given, Shown;
  } cases[] = {
      {"four marks", "e" + marks(4) + "x", "e" + marks(4) + "x"},
      {"five marks", "e" + marks(5) + "x", "e" + marks(4) + "\\u0301x"},
      {"seven marks", "e" + marks(7), "e" + marks(4) + "\\u0301\\u0301\\u0301"},
      {"two runs of four", "e" + marks(4) + "e" + marks(4), "e" + marks(4) + "e" + marks(4)},
      // Vietnamese: a dot below and a circumflex on one letter.
      {"Vietnamese", "e\xcc\xa3\xcc\x82", "e\xcc\xa3\xcc\x82"},
      {"marks of several kinds", "a\xcc\x81\xd9\x8b\xe0\xa4\xbe\xe2\x83\x9d\xcc\x81",
       "a\xcc\x81\xd9\x8b\xe0\xa4\xbe\xe2\x83\x9d\\u0301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Visible(c.Given), c.Shown);
    const std::string json = JsonQuoted(c.Given);
    EXPECT_EQ(json, "\"" + c.Shown + "\"");
    EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), c.Given);
  }
}

// Characters that show as nothing, as a service path may hide them: each is escaped, the
// ones past U+FFFF as their UTF-16 pair.
TEST(VisibleText, CharactersThatShowAsNothingAreEscaped) {
  const struct {
    const char* Name;
    std::string Given, Shown;
  } cases[] = {
      {"zero width space", "Quiv\xe2\x80\x8b.exe", "Quiv\\u200b.exe"},
      {"word joiner",
       "a\xe2\x81\xa0"
       "b",
       "a\\u2060b"},
      {"byte order mark",
       "\xef\xbb\xbf"
       "a",
       "\\ufeffa"},
      {"soft hyphen",
       "a\xc2\xad"
       "b",
       "a\\u00adb"},
      {"Hangul filler",
       "a\xe3\x85\xa4"
       "b",
       "a\\u3164b"},
      {"variation selector 16", "a\xef\xb8\x8f", "a\\ufe0f"},
      {"variation selector 17", "a\xf3\xa0\x84\x80", "a\\udb40\\udd00"},
      {"tag LATIN CAPITAL A", "a\xf3\xa0\x81\x81", "a\\udb40\\udc41"},
      {"an unassigned tag", "a\xf3\xa0\x80\x80", "a\\udb40\\udc00"},
      // Egyptian hieroglyph format controls, Cf since Unicode 15.0.
      {"a format character of Unicode 15", "a\xf0\x93\x90\xb9", "a\\ud80d\\udc39"},
      {"an emoji stays", "a\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Visible(c.Given), c.Shown);
    EXPECT_EQ(nlohmann::json::parse(JsonQuoted(c.Given)).get<std::string>(), c.Given);
  }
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
