#include <gtest/gtest.h>

#include "RunLog.h"

namespace {

// Lines of every length class: empty, short, two length bytes, larger than a block.
std::vector<std::string> SampleLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i)
    lines.push_back(std::string(static_cast<size_t>(i % 300), 'a' + i % 26));
  lines.push_back("");
  lines.push_back(std::string(3 << 20, 'x'));
  lines.push_back("after the big one");
  lines.push_back("a line with\r\nits own line break");
  lines.push_back("ends in a carriage return\r");
  lines.push_back("\nbegins with a line feed");
  return lines;
}

TEST(RunLog, ReadsBackEveryLineAndSavesThemAsLogDat) {
  const std::vector<std::string> lines = SampleLines();
  TRunLog log;
  std::string expected;
  for (const std::string& line : lines) {
    log.push_back(line);
    expected += line + "\r\n";
  }
  ASSERT_EQ(log.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(log[i], lines[i]) << "line " << i;
  EXPECT_EQ(log.back(), lines.back());
  EXPECT_EQ(log, lines);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1500, log.end()),
            std::vector<std::string>(lines.begin() + 1500, lines.end()));

  std::string saved;
  for (std::string_view block : log.Blocks()) saved += block;
  EXPECT_EQ(saved, expected);
}

TEST(RunLog, AssignedLinesStartItAfresh) {
  TRunLog log;
  log.push_back("old");
  log = std::vector<std::string>{"W", "", "S"};
  EXPECT_EQ(log, (std::vector<std::string>{"W", "", "S"}));
}

// A window's list is a copy of the run log that then receives the same
// lines: it must hold them without a second copy, yet read as a list of its
// own as soon as the two differ.
TEST(RunLog, ACopyGivenTheSameLinesSharesThemUntilTheyDiffer) {
  const std::vector<std::string> lines = SampleLines();
  TRunLog log;
  log.push_back("before the copy");
  TRunLog list = log;
  for (const std::string& line : lines) {
    log.push_back(line);
    list.push_back(line);
  }
  EXPECT_EQ(list, log);
  ASSERT_EQ(list.Blocks().size(), log.Blocks().size());
  for (size_t i = 0; i < log.Blocks().size(); ++i)
    EXPECT_EQ(list.Blocks()[i].data(), log.Blocks()[i].data()) << "block " << i << " held twice";

  // Either one may be ahead; the first line that differs parts them.
  list.push_back("only in the list");
  log.push_back("only in the log");
  log.push_back("again only in the log");
  std::vector<std::string> expected = {"before the copy"};
  expected.insert(expected.end(), lines.begin(), lines.end());
  expected.push_back("only in the log");
  expected.push_back("again only in the log");
  EXPECT_EQ(log, expected);
  expected.resize(expected.size() - 2);
  expected.push_back("only in the list");
  EXPECT_EQ(list, expected);
  std::string saved;
  for (std::string_view block : list.Blocks()) saved += block;
  EXPECT_EQ(saved.substr(saved.size() - 18), "only in the list\r\n");

  // A list assigned afresh leaves its copies as they were.
  TRunLog copy = log;
  log = std::vector<std::string>{"W"};
  EXPECT_EQ(copy.size(), expected.size() + 1);
  EXPECT_EQ(log, std::vector<std::string>{"W"});
}

}  // namespace
