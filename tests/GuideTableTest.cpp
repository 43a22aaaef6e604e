// The administrators' guide against the rows of the code: the decision table, the finding codes,
// the exit codes and the documented values. A rule, a range or a verdict changed in the code and
// not in the guide, or an exit code the guide states that the rows do not give, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "policies/PolicyRules.h"
#include "policies/Verdicts.h"

namespace {

using V = TVerdict;
using TWeights = std::set<TVerdict>;
constexpr TVerdict AllVerdicts[] = {V::InEffect, V::Deadline, V::Unchecked, V::NotInEffect,
                                    V::PolicyOverride};

std::string Guide() {
  std::ifstream in(QUIV_GUIDE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the text from the heading to the next heading of the same or a higher level.
std::string Section(const std::string& text, const std::string& heading) {
  const std::size_t from = text.find("\n" + heading + "\n");
  if (from == std::string::npos) return "";
  const std::size_t level = heading.find(' ');
  for (std::size_t at = text.find("\n#", from + 1); at != std::string::npos;
       at = text.find("\n#", at + 1)) {
    const std::size_t hashes = text.find_first_not_of('#', at + 1) - (at + 1);
    if (hashes <= level && text[at + 1 + hashes] == ' ') return text.substr(from, at - from);
  }
  return text.substr(from);
}

std::string Trimmed(const std::string& text) {
  const std::size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

std::vector<std::string> Split(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts(1);
  for (const char c : text)
    if (separators.find(c) != std::string::npos)
      parts.emplace_back();
    else
      parts.back() += c;
  for (std::string& part : parts) part = Trimmed(part);
  return parts;
}

// Returns the lines of the section's table whose header begins with the named column, each as
// its cells.
std::vector<std::vector<std::string>> TableRows(const std::string& section,
                                                const std::string& firstColumn) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(section);
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0) {
      inTable = false;
      continue;
    }
    std::vector<std::string> cells = Split(line.substr(1, line.size() - 2), "|");
    if (cells.empty() || cells[0].rfind("---", 0) == 0) continue;
    if (!inTable && rows.empty() && cells[0] == firstColumn) {
      inTable = true;
      continue;
    }
    if (inTable) rows.push_back(std::move(cells));
  }
  return rows;
}

// Returns the words in backticks: "`a`, `b`" gives a and b.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> words;
  for (std::size_t from = cell.find('`'); from != std::string::npos;) {
    const std::size_t to = cell.find('`', from + 1);
    if (to == std::string::npos) break;
    words.push_back(cell.substr(from + 1, to - from - 1));
    from = cell.find('`', to + 1);
  }
  return words;
}

std::string Listed(const TWeights& weights) {
  std::string text;
  for (const TVerdict weight : weights)
    text += (text.empty() ? "" : " or ") + std::string(RowOf(weight).WeightWord) + " (" +
            std::to_string(RowOf(weight).ExitCode) + ")";
  return text;
}

// Returns the weights a cell of the decision table states: each clause ("4; none from 12",
// "else 2") begins with an exit code or with "none".
TWeights StatedExitCodes(const std::string& cell) {
  TWeights weights;
  for (std::string clause : Split(cell, ";(")) {
    if (clause.rfind("else ", 0) == 0) clause.erase(0, 5);
    for (const TVerdict verdict : AllVerdicts) {
      const std::string code = std::to_string(RowOf(verdict).ExitCode);
      const bool number = clause.rfind(code, 0) == 0 &&
                          (clause.size() == code.size() ||
                           !std::isdigit(static_cast<unsigned char>(clause[code.size()])));
      if (number || (verdict == V::InEffect && clause.rfind("none", 0) == 0))
        weights.insert(verdict);
    }
  }
  return weights;
}

// Returns the weights a cell of the finding codes states: each clause ("policy (none where it
// has no effect)") begins with a weight's word.
TWeights StatedWeightWords(const std::string& cell) {
  TWeights weights;
  for (const std::string& clause : Split(cell, ";,("))
    for (const TVerdict verdict : AllVerdicts) {
      const std::string word = RowOf(verdict).WeightWord;
      if (clause == word || clause.rfind(word + " ", 0) == 0) weights.insert(verdict);
    }
  return weights;
}

// The weights the rows let each code have, and the one each row gives where it applies.
struct TRowWeights {
  std::map<std::string, TWeights> Allowed, Own;
};

TRowWeights WeightsOfTheRows() {
  TRowWeights weights;
  for (const TRuleRow& row : PolicyRules()) {
    weights.Allowed[row.Code].insert({row.Weight, V::InEffect});
    weights.Own[row.Code].insert(row.Weight);
    if (row.OtherCode == nullptr) continue;
    weights.Allowed[row.OtherCode].insert(row.OtherWeight);
    weights.Own[row.OtherCode].insert(row.OtherWeight);
  }
  return weights;
}

// Returns the weights each code has in the guide's table of finding codes, the one list of the
// findings that /status makes beyond the rules' own.
std::map<std::string, TWeights> WeightsOfTheFindingCodes(const std::string& guide) {
  std::map<std::string, TWeights> weights;
  for (const auto& cells : TableRows(Section(guide, "### `/status /json`"), "Code"))
    if (cells.size() >= 2)
      for (const std::string& code : Quoted(cells[0]))
        weights[code].merge(StatedWeightWords(cells[1]));
  return weights;
}

// Returns the weights a code may have: those its rows allow, or, for a code of no row, those the
// table of finding codes gives it.
TWeights AllowedFor(const std::string& code, const TRowWeights& rows,
                    const std::map<std::string, TWeights>& findingCodes) {
  if (const auto it = rows.Allowed.find(code); it != rows.Allowed.end()) return it->second;
  if (const auto it = findingCodes.find(code); it != findingCodes.end()) return it->second;
  return {};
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

// Each line of the decision table and of the finding codes states only weights its codes can
// have, and each rule's own weight stands on a line that names its code in both tables.
TEST(GuideTable, StatesTheWeightsTheRowsGive) {
  const std::string guide = Guide();
  const TRowWeights rows = WeightsOfTheRows();
  const auto findingCodes = WeightsOfTheFindingCodes(guide);
  const struct {
    const char* Table;
    const char* Heading;
    const char* FirstColumn;
    std::size_t CodeColumn;
    TWeights (*Stated)(const std::string&);
  } tables[] = {
      {"the decision table", "### The decision table", "Rule", 1, StatedExitCodes},
      {"the table of finding codes", "### `/status /json`", "Code", 0, StatedWeightWords},
  };
  for (const auto& t : tables) {
    const auto lines = TableRows(Section(guide, t.Heading), t.FirstColumn);
    ASSERT_FALSE(lines.empty()) << t.Table;
    std::map<std::string, TWeights> stated;
    for (const auto& cells : lines) {
      ASSERT_GT(cells.size(), t.CodeColumn + 1) << t.Table;
      const std::vector<std::string> codes = Quoted(cells[t.CodeColumn]);
      if (codes.empty()) continue;
      const TWeights weights = t.Stated(cells[t.CodeColumn + 1]);
      EXPECT_FALSE(weights.empty())
          << t.Table << " states no weight in \"" << cells[t.CodeColumn + 1] << "\"";
      TWeights allowed;
      for (const std::string& code : codes) {
        const TWeights own = AllowedFor(code, rows, findingCodes);
        EXPECT_FALSE(own.empty()) << "the finding codes lack `" << code << "` of " << t.Table;
        allowed.insert(own.begin(), own.end());
        stated[code].insert(weights.begin(), weights.end());
      }
      for (const TVerdict weight : weights)
        EXPECT_TRUE(allowed.count(weight))
            << t.Table << " says " << RowOf(weight).WeightWord << " (" << RowOf(weight).ExitCode
            << ") for " << cells[t.CodeColumn] << "; the rows give " << Listed(allowed);
    }
    for (const auto& [code, own] : rows.Own)
      for (const TVerdict weight : own)
        EXPECT_TRUE(stated[code].count(weight))
            << t.Table << " never gives `" << code << "` its weight " << Listed({weight});
  }
}

// Collapses the line breaks and indentation of a paragraph, so that a pattern may span them.
std::string OneLine(std::string text) {
  text = std::regex_replace(text, std::regex("\\s+"), " ");
  return text;
}

// An exit code the guide states in its prose names the findings that give it, as "exits with 3
// (`deadline-quality`, `deadline-feature`)" or "(`hours-outside`, exit code 2)", and each of
// those findings can have that exit code. In "What it cannot prevent" and in the decision table's
// section no exit code stands without them.
TEST(GuideTable, StatesExitCodesInItsProseAsTheRowsGiveThem) {
  const std::string guide = OneLine(Guide());
  const TRowWeights rows = WeightsOfTheRows();
  const auto findingCodes = WeightsOfTheFindingCodes(Guide());
  const std::regex exitsWith("exits with ([0-4]) \\(((?:`[a-z-]+`(?:, )?)+)\\)");
  const std::regex exitCode("\\(((?:`[a-z-]+`, )+)exit code ([0-4])\\)");
  const auto check = [&](const std::string& statement, const std::string& codes, int exit) {
    for (const std::string& code : Quoted(codes)) {
      const TWeights allowed = AllowedFor(code, rows, findingCodes);
      EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(),
                              [&](TVerdict v) { return RowOf(v).ExitCode == exit; }))
          << "the guide says \"" << statement << "\", but the rows give `" << code << "` "
          << Listed(allowed);
    }
  };
  std::size_t statements = 0;
  for (auto it = std::sregex_iterator(guide.begin(), guide.end(), exitsWith);
       it != std::sregex_iterator(); ++it, ++statements)
    check(it->str(), (*it)[2].str(), std::stoi((*it)[1].str()));
  for (auto it = std::sregex_iterator(guide.begin(), guide.end(), exitCode);
       it != std::sregex_iterator(); ++it, ++statements)
    check(it->str(), (*it)[1].str(), std::stoi((*it)[2].str()));
  EXPECT_GT(statements, 5u);

  for (const char* heading : {"## What it cannot prevent", "### The decision table"}) {
    std::string prose = OneLine(Section(Guide(), heading));
    ASSERT_FALSE(prose.empty()) << heading;
    prose = std::regex_replace(prose, exitsWith, "");
    prose = std::regex_replace(prose, exitCode, "");
    std::smatch bare;
    EXPECT_FALSE(
        std::regex_search(prose, bare, std::regex("(?:with|exit code) [0-4]\\b|\\([0-4]\\)")))
        << "\"" << heading << "\" states an exit code without the findings that give it: \""
        << bare.str() << "\"; write \"exits with 3 (`deadline-quality`)\" or "
        << "\"(`deadline-quality`, exit code 3)\"";
  }
}

const char* StoreLabel(TPolicyStore store) {
  switch (store) {
    case TPolicyStore::Gp:
      return "Group Policy";
    case TPolicyStore::Au:
      return "AU";
    case TPolicyStore::Mdm:
      return "MDM";
    default:
      return "UX";
  }
}

// The documented values as the guide's table writes them: "0 to 23", "1 to 5 and 7".
std::string RangeText(const TRangeRow& range) {
  return std::to_string(range.Min) + " to " + std::to_string(range.Max) +
         (range.Also == NoOtherValue ? "" : " and " + std::to_string(range.Also));
}

constexpr const char* UnrangedText = "none documented: shown as read, never range-checked";

// Each range row and each unranged row has one line in the table of documented values, with its
// values, its switch and what /status takes another value for; and each value the table lists
// in a store has a row there.
TEST(GuideTable, ListsTheDocumentedValuesOfTheRows) {
  const auto lines = TableRows(Section(Guide(), "#### The documented values"), "Value");
  ASSERT_FALSE(lines.empty());
  const auto linesOf = [&](TPolicyStore store, const std::string& name) {
    std::vector<const std::vector<std::string>*> found;
    for (const auto& cells : lines) {
      const std::vector<std::string> names = Quoted(cells[0]);
      const std::vector<std::string> stores = Split(cells[1], ",");
      if (std::find(names.begin(), names.end(), name) != names.end() &&
          std::find(stores.begin(), stores.end(), StoreLabel(store)) != stores.end())
        found.push_back(&cells);
    }
    return found;
  };
  for (const auto& cells : lines) ASSERT_EQ(cells.size(), 5u) << cells[0];
  for (const TRangeRow& range : PolicyRanges()) {
    SCOPED_TRACE(std::string(StoreLabel(range.Store)) + " " + range.Name);
    const auto found = linesOf(range.Store, range.Name);
    ASSERT_EQ(found.size(), 1u) << "the table of documented values needs one line for it";
    const auto& cells = *found.front();
    EXPECT_EQ(cells[2], RangeText(range));
    EXPECT_EQ(cells[3], range.Switch ? "`" + std::string(range.Switch) + "` 0" : "");
    EXPECT_EQ(cells[4], range.Assumed);
  }
  for (const TUnrangedRow& unranged : PolicyUnranged()) {
    SCOPED_TRACE(std::string(StoreLabel(unranged.Store)) + " " + unranged.Name);
    const auto found = linesOf(unranged.Store, unranged.Name);
    ASSERT_EQ(found.size(), 1u) << "the table of documented values needs one line for it";
    EXPECT_EQ((*found.front())[2], UnrangedText);
  }
  for (const auto& cells : lines)
    for (const std::string& name : Quoted(cells[0]))
      for (const std::string& label : Split(cells[1], ",")) {
        const auto ranges = PolicyRanges();
        const auto unranged = PolicyUnranged();
        const bool row = std::any_of(ranges.begin(), ranges.end(),
                                     [&](const TRangeRow& r) {
                                       return r.Name == name && StoreLabel(r.Store) == label;
                                     }) ||
                         std::any_of(unranged.begin(), unranged.end(), [&](const TUnrangedRow& r) {
                           return r.Name == name && StoreLabel(r.Store) == label;
                         });
        EXPECT_TRUE(row) << "the table of documented values lists " << name << " in " << label
                         << ", which no row of src/policies/PolicyTable.cpp has";
      }
}

// The exit codes' table gives each verdict its exit code, words and JSON word; the JSON members
// list every verdict's and every weight's word.
TEST(GuideTable, ListsEveryVerdictWithItsExitCodeAndWords) {
  const std::string guide = Guide();
  const auto lines = TableRows(Section(guide, "### Exit codes and the verdict line"), "Exit code");
  const auto members = TableRows(Section(guide, "### `/status /json`"), "Member");
  const auto member = [&](const std::string& name) {
    for (const auto& cells : members)
      if (cells.size() == 2 && cells[0] == "`" + name + "`") return cells[1];
    return std::string();
  };
  for (const TVerdict verdict : AllVerdicts) {
    const TVerdictRow& row = RowOf(verdict);
    SCOPED_TRACE(row.Word);
    const std::string words = std::string(row.Head) + " (`" + row.Word + "`)";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::vector<std::string>& cells) {
                              return cells.size() >= 2 &&
                                     cells[0] == std::to_string(row.ExitCode) && cells[1] == words;
                            }))
        << "the exit codes' table lacks the line | " << row.ExitCode << " | " << words << " |";
    EXPECT_NE(member("verdict").find(std::string("`") + row.Word + "`"), std::string::npos);
    EXPECT_NE(member("findings").find(std::string("`") + row.WeightWord + "`"), std::string::npos);
  }
}

}  // namespace
