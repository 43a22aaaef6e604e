// The table of event IDs (constants/EventIds.h) against what is made or written from it:
// the IDs the build reads from it for the message table and the end-to-end test, and the
// guide's tables of event IDs and of stop codes. An ID or a code added in one place only
// fails here, naming it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "constants/EventIds.h"
#include "constants/StopCodes.h"
#include "os/WinValues.h"

namespace {

std::string FileText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first column and the rest of each row of the Markdown table whose header line is
// given: the rows up to the first line that is not one.
std::map<std::string, std::vector<std::string>> TableRows(const std::string& text,
                                                          const std::string& header) {
  std::map<std::string, std::vector<std::string>> rows;
  std::size_t at = text.find("\n" + header + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream lines(text.substr(at + header.size() + 2));
  std::string line;
  std::getline(lines, line);  // the line under the header
  while (std::getline(lines, line) && line.rfind("| ", 0) == 0) {
    std::vector<std::string> cells;
    std::istringstream row(line.substr(2));
    std::string cell;
    while (std::getline(row, cell, '|')) {
      const std::size_t first = cell.find_first_not_of(' ');
      const std::size_t last = cell.find_last_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    const std::string key = cells.empty() ? "" : cells.front();
    rows[key] = cells;
  }
  return rows;
}

// The guide's words for the entry types of a row, in the order of their bits.
std::string LevelOf(std::uint16_t types) {
  const struct {
    std::uint16_t Bit;
    const char* Word;
  } levels[] = {{Win::EventlogErrorType, "Error"},
                {Win::EventlogWarningType, "Warning"},
                {Win::EventlogInformationType, "Information"}};
  std::string words;
  for (const auto& level : levels)
    if ((types & level.Bit) != 0) words += (words.empty() ? "" : ", ") + std::string(level.Word);
  return words;
}

TEST(EventTable, RowsMatchTheIdsTheBuildReads) {
  std::istringstream list(FileText(QUIV_EVENT_IDS_FILE));
  std::vector<std::uint32_t> read;
  for (std::uint32_t id = 0; list >> id;) read.push_back(id);
  std::vector<std::uint32_t> rows;
  for (const EventIds::TEventEntry& entry : EventIds::Entries) rows.push_back(entry.Id);
  EXPECT_EQ(read, rows) << "the IDs the build reads from constants/EventIds.h ("
                        << QUIV_EVENT_IDS_FILE << ") differ from the rows of Entries";
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_LT(rows[i - 1], rows[i]) << "the rows of Entries go up, each ID once";
}

TEST(EventTable, TheGuideListsEveryIdWithItsLevel) {
  const auto rows = TableRows(FileText(QUIV_GUIDE), "| Event ID | Level | When | Text |");
  ASSERT_FALSE(rows.empty()) << "the guide's table of event IDs is not in " << QUIV_GUIDE;
  for (const EventIds::TEventEntry& entry : EventIds::Entries) {
    const auto row = rows.find(std::to_string(entry.Id));
    if (row == rows.end()) {
      ADD_FAILURE() << "the guide's table of event IDs lacks ID " << entry.Id << ": "
                    << entry.Meaning;
      continue;
    }
    ASSERT_GE(row->second.size(), 2U);
    EXPECT_EQ(row->second[1], LevelOf(entry.Types)) << "the level of event ID " << entry.Id;
  }
  for (const auto& [id, cells] : rows) {
    bool known = false;
    for (const EventIds::TEventEntry& entry : EventIds::Entries)
      known = known || std::to_string(entry.Id) == id;
    EXPECT_TRUE(known) << "the guide lists event ID " << id << ", which the program never writes";
  }
}

TEST(EventTable, TheGuideListsEveryStopCode) {
  const auto rows = TableRows(FileText(QUIV_GUIDE), "| Code | Cause | What helps |");
  ASSERT_FALSE(rows.empty()) << "the guide's table of stop codes is not in " << QUIV_GUIDE;
  for (const StopCodes::TStopCode& code : StopCodes::Codes)
    EXPECT_EQ(rows.count(std::to_string(code.Code)), 1U)
        << "the guide's table of stop codes lacks code " << code.Code << ": " << code.Meaning;
  for (const auto& [code, cells] : rows)
    EXPECT_NE(StopCodes::MeaningOf(static_cast<std::uint32_t>(std::stoul(code))), nullptr)
        << "the guide lists stop code " << code << ", which the service never reports";
}

}  // namespace
