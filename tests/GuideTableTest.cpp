// The administrators' guide against the decision table's rows: a rule added to the code
// and not to the guide's table, or a source changed in one place only, fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "policies/PolicyRules.h"

namespace {

std::string Guide() {
  std::ifstream in(QUIV_GUIDE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// From the heading to the next heading of the same or a higher level.
std::string Section(const std::string& text, const std::string& heading) {
  const std::size_t from = text.find("\n" + heading + "\n");
  if (from == std::string::npos) return "";
  const std::size_t to = text.find("\n### ", from + heading.size() + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(GuideTable, NamesEveryCodeAndSourceOfTheRows) {
  const std::string guide = Guide();
  ASSERT_FALSE(guide.empty()) << QUIV_GUIDE;
  const std::string table = Section(guide, "### The decision table");
  const std::string codes = Section(guide, "### `/status /json`");
  ASSERT_FALSE(table.empty());
  ASSERT_FALSE(codes.empty());
  for (const TRuleRow& row : PolicyRules()) {
    SCOPED_TRACE(row.Code);
    for (const char* code : {row.Code, row.OtherCode}) {
      if (code == nullptr) continue;
      const std::string quoted = std::string("`") + code + "`";
      EXPECT_NE(table.find(quoted), std::string::npos) << "the decision table lacks " << quoted;
      EXPECT_NE(codes.find(quoted), std::string::npos) << "the finding codes lack " << quoted;
    }
    EXPECT_NE(table.find(row.Source), std::string::npos)
        << "the decision table lacks the source " << row.Source;
  }
}

}  // namespace
