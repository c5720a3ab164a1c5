#include <gtest/gtest.h>

#include "platform/win32/command-line.h"

namespace {

using platform::SplitCommandLine;

struct SplitCase {
  const char* line;
  std::vector<std::string> words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, Words) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    testing::Values(SplitCase{"", {}}, SplitCase{"   \t ", {}},
                    SplitCase{"upd.exe -w C:\\Shop\\shop.exe -s -d",
                              {"upd.exe", "-w", "C:\\Shop\\shop.exe", "-s", "-d"}},
                    SplitCase{"upd  \t-s\x01-d\x1f", {"upd", "-s", "-d"}},
                    SplitCase{"upd -w \"C:\\Program Files\\Shop\\shop.exe\" -s",
                              {"upd", "-w", "C:\\Program Files\\Shop\\shop.exe", "-s"}},
                    // Quoted and unquoted pieces that touch form one word.
                    SplitCase{"upd a\"b c\"d", {"upd", "ab cd"}},
                    // An unclosed quote runs to the end of the line.
                    SplitCase{"upd \"a b", {"upd", "a b"}},
                    // An empty quoted pair where a word would begin is skipped.
                    SplitCase{"upd \"\" -s \"\"\"\" -d", {"upd", "-s", "-d"}},
                    SplitCase{"upd \"\"x", {"upd", "x"}},
                    // Inside a word an empty pair just joins.
                    SplitCase{"upd a\"\"b", {"upd", "ab"}},
                    // A lone quote at the end gives an empty word, which ends the list.
                    SplitCase{"upd -s \"", {"upd", "-s"}},
                    // Bytes above 127 are ordinary characters.
                    SplitCase{"upd \xf3\xbf", {"upd", "\xf3\xbf"}}));

}  // namespace
