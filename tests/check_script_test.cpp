/*
 * Compares script diagnostics with expected texts kept beside the sample scripts. The .expected
 * files serve twice: the parameterised test holds them against what CheckScript and
 * FormatDiagnostic give when called directly, and a later test against the output of the program
 * itself for a few of the scripts. The other runs of the program, on unreadable scripts and with
 * wrong arguments, work in temporary folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "check/ScriptCheck.h"
#include "support/CheckRun.h"
#include "support/TempDir.h"

namespace {

const std::string kFixtures = std::string(UPD_TEST_DATA) + "/check/";

// One script per pitfall in data/check/, each with the diagnostics it must
// give beside it (<name>.expected), in the form upd-check prints them.
std::vector<std::string> Fixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
    if (entry.path().extension() == ".ini") names.push_back(entry.path().filename());
  // The directory lists its entries in no fixed order; sorting keeps the order of the tests
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

class CheckFixture : public testing::TestWithParam<std::string> {};

TEST_P(CheckFixture, GivesTheExpectedDiagnostics) {
  const std::string& name = GetParam();
  std::string actual;
  // The script is opened by its full path but reported by its bare name, so the expected text does
  // not depend on where the test data lies.
  for (const Diagnostic& d : CheckScript(kFixtures + name))
    actual += FormatDiagnostic(name, d) + "\n";
  const std::string stem = name.substr(0, name.size() - 4);
  ASSERT_TRUE(PathExists(kFixtures + stem + ".expected")) << stem << ".expected is missing";
  EXPECT_EQ(actual, ReadFile(kFixtures + stem + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, CheckFixture, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // Test names allow no dot or hyphen: a-b.ini becomes a_b, so two
                           // scripts differing only in - and _ would clash.
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The fixture test runs once for each script found, so lost files would only mean fewer tests;
// this lower limit turns that into a failure.
TEST(CheckFixtures, ThereIsOnePerPitfall) {
  EXPECT_GE(Fixtures().size(), 15u);
}

struct StatusCase {
  const char* script;
  int exitCode;
};

// The program itself: the same lines on standard output, and the exit
// status that tells CI whether to stop.
TEST(UpdCheck, ExitStatusAndOutput) {
  for (const StatusCase c : {StatusCase{"clean.ini", 0},
                             {"shutdown.ini", 1},
                             {"gap.ini", 2},
                             {"version.ini", 1},
                             {"typ.ini", 2}}) {
    // Run inside the fixture folder, so that the output carries the bare name the .expected files
    // use.
    const CheckRun run = RunUpdCheck({c.script}, kFixtures);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.script;
    const std::string stem = std::string(c.script).substr(0, std::string(c.script).size() - 4);
    EXPECT_EQ(run.output, ReadFile(kFixtures + stem + ".expected")) << c.script;
  }
}

TEST(UpdCheck, UnreadableScriptIsAnError) {
  TempDir dir;
  const CheckRun run = RunUpdCheck({"missing.ini"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "missing.ini: error: cannot read the script: No such file or directory\n");
}

// A FIFO or a folder in the script's place: reported at once, never waited on.
TEST(UpdCheck, ScriptThatIsNoFileIsUnreadable) {
  TempDir dir;
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo((dir.path() + "fifo.ini").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() + "folder.ini");
  for (const auto& [script, reason] :
       {std::pair{"fifo.ini", "not a regular file"}, {"folder.ini", "Is a directory"}}) {
    const CheckRun lint = RunUpdCheck({script}, dir.path());
    EXPECT_EQ(lint.exitCode, 2) << script;
    EXPECT_EQ(lint.output,
              std::string(script) + ": error: cannot read the script: " + reason + "\n");
    const CheckRun plan =
        RunUpdCheck({"--plan", "--tool-dir", dir.path(), "-f", script, "-s"}, dir.path());
    EXPECT_EQ(plan.exitCode, 2) << script;
    EXPECT_NE(plan.output.find("cannot be read (" + std::string(reason) + ")"), std::string::npos)
        << plan.output;
  }
}

// No script and two scripts both end with 2, while help that was asked for counts as success.
TEST(UpdCheck, WrongUseIsAnError) {
  TempDir dir;
  EXPECT_EQ(RunUpdCheck({}, dir.path()).exitCode, 2);
  EXPECT_EQ(RunUpdCheck({"a.ini", "b.ini"}, dir.path()).exitCode, 2);
  EXPECT_EQ(RunUpdCheck({"--help"}, dir.path()).exitCode, 0);
}

}  // namespace
