// upd-check quotes the script's own text, which may come from anywhere: what
// reaches the terminal has no raw control character and no endless line.
#include <gtest/gtest.h>

#include <sstream>

#include "check/SafeOutput.h"
#include "support/CheckRun.h"
#include "support/TempDir.h"

namespace {

// The inner block ends the SafeOutput before the result is read, so anything its destructor still
// does to the stream is included. The text is written to the stream itself, not to the SafeOutput.
std::string ThroughSafeOutput(const std::string& written) {
  std::ostringstream out;
  {
    const SafeOutput safe(out);
    out << written;
  }
  return out.str();
}

// The name becomes part of the test's name, so it must be unique and free of spaces and hyphens.
struct OutputCase {
  const char* name;
  std::string written;
  std::string shown;
};

class SafeOutputTest : public testing::TestWithParam<OutputCase> {};

TEST_P(SafeOutputTest, ShowsTheTextSafely) {
  EXPECT_EQ(ThroughSafeOutput(GetParam().written), GetParam().shown);
}

// Three runs of different letters, 2800 bytes in all, so the result shows which end each kept part
// came from.
const std::string kLong = std::string(400, 'a') + std::string(2000, 'b') + std::string(400, 'c');

// LongCutInTheMiddle writes a line of 5 + 2800 + 5 = 2810 bytes: 384 stay at each end (5 + 379)
// and 2042 are left out. In CutAtCharacters the 384th byte from either end lies inside a two-byte
// character, so 383 stay on each side and 2 + 1000 + 2 = 1004 go. TabReturnNulDelete gives its
// length, 9, because the string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, SafeOutputTest,
    testing::Values(
        OutputCase{"Plain", "a.ini:3: warning: x\nnext\n", "a.ini:3: warning: x\nnext\n"},
        OutputCase{"Escape", "KEY=\x1b[2J\x1b]0;title\a\n", "KEY=\\x1b[2J\\x1b]0;title\\x07\n"},
        OutputCase{"TabReturnNulDelete", std::string("a\tb\rc\0d\x7f\n", 9),
                   "a\\x09b\\x0dc\\x00d\\x7f\n"},
        // The C1 controls in UTF-8 act as ESC does; other letters pass.
        OutputCase{"C1InUtf8", "\xc2\x9b" "2J \xc3\xb3\xc5\xbc \xc2\xa0\n",
                   "\\xc2\\x9b2J \xc3\xb3\xc5\xbc \xc2\xa0\n"},
        OutputCase{"NoLineFeedAtTheEnd", "x\x1b", "x\\x1b"},
        OutputCase{"LongestWhole", std::string(SafeOutput::kWhole, 'a') + "\n",
                   std::string(SafeOutput::kWhole, 'a') + "\n"},
        OutputCase{"LongCutInTheMiddle", "x:1: " + kLong + " tail\nnext\n",
                   "x:1: " + std::string(379, 'a') + " [... " +
                       std::to_string(kLong.size() + 10 - 2 * SafeOutput::kKept) +
                       " bytes left out ...] " + std::string(379, 'c') + " tail\nnext\n"},
        // A cut never splits a character of UTF-8 (\xc5\xbc here).
        OutputCase{"CutAtCharacters",
                   std::string(383, 'a') + "\xc5\xbc" + std::string(1000, 'b') + "\xc5\xbc" +
                       std::string(383, 'c') + "\n",
                   std::string(383, 'a') + " [... 1004 bytes left out ...] " +
                       std::string(383, 'c') + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program: a garbage key name and a line of megabytes, in the check, the
// plan and --hash.
TEST(UpdCheckOutput, ScriptTextIsShownSafely) {
  TempDir dir;
  const std::string huge(1 << 20, 'v');
  WriteFile(dir / "UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=sh\x1b[2Jop\n\x1b]0;owned\x07\nKEY=" +
                                    huge + "\n[OPER2]\nTYP=INI\nFILE=x.ini\nSECTION=S\nPARAM=P\n"
                                    "VALUE=" + huge + "\x1b\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"UPDATE.INI"},
        {"--plan", "--tool-dir", dir.path(), "-f", dir / "UPDATE.INI", "-s"},
        {"--hash", "UPDATE.INI"}}) {
    SCOPED_TRACE(args[0]);
    const CheckRun run = RunUpdCheck(args, dir.path());
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output.substr(0, 2000);
    EXPECT_EQ(run.output.find('\x07'), std::string::npos);
    // The script holds over 2 MiB, so a value passed on whole would break this limit.
    EXPECT_LT(run.output.size(), 20000u);
    std::istringstream lines(run.output);
    // One control byte is shown as four characters, so a line short enough to stay whole may still
    // grow to four times its length.
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 4 * SafeOutput::kWhole) << line.substr(0, 200);
  }
  const CheckRun plan = RunUpdCheck({"--plan", "--tool-dir", dir.path(), "-s", "-x"}, dir.path());
  // Output that simply dropped the text would also pass the searches for raw bytes, so the escaped
  // form must be there.
  EXPECT_NE(plan.output.find("sh\\x1b[2Jop"), std::string::npos) << plan.output;
}

}  // namespace
