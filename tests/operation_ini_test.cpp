/*
 * Runs INI operations against files in the application directory and checks both the log and the
 * file. Start writes the script and sets up the run, then RunIni executes one named section, with
 * a flag that says whether the copies before it succeeded. LogSinceStart returns the lines logged
 * since the setup, and their order shows how far an operation got. The last test goes through
 * RunLoop instead, to see a failed write end the whole run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Errors.h"
#include "support/ScriptRun.h"

namespace {

// One INI operation run directly on a script in the tool directory; the
// application directory is <temp>/Shop/.
class OperationIniTest : public testing::Test, public ScriptRun {
 protected:
  // Hides ScriptRun::Start, so that the script is in place before the arguments are handled; a
  // test may pass its own arguments in place of the silent default.
  void Start(const std::string& script, const Lines& args = {"-s", "-x"}) {
    WriteScript(script);
    ScriptRun::Start(args);
  }
};

TEST_F(OperationIniTest, WritesTheEntryAndLogsEveryStep) {
  WriteFile(App("conf/shop.ini"), "; shop\r\n[Main]\r\nVersion=1.0\r\n");
  // The script spells section and key in lower case; the file must keep its own spelling, comment
  // and CRLF line ends.
  Start("[OPER1]\nTYP=INI\nFILE=conf/shop.ini\nSECTION=main\nPARAM=version\nVALUE=2.0\n");
  RunIni("OPER1", true);
  EXPECT_EQ(
      LogSinceStart(),
      (Lines{"PROC:ProcessOperationINI: OPER1", "****:CheckRestart: 0",
             "----:ProcessOperationINI: LFileName=conf/shop.ini",
             "----:ProcessOperationINI: LSection=main", "----:ProcessOperationINI: LParam=version",
             "----:ProcessOperationINI: LValue=2.0", "----:INI:" + App("conf/shop.ini"),
             "----:ProcessOperationINI: Write Sucefull"}));
  EXPECT_EQ(ReadFile(App("conf/shop.ini")), "; shop\r\n[Main]\r\nVersion=2.0\r\n");
}

// The application directory from -w is upper-cased; the file is still found.
TEST_F(OperationIniTest, UpperCasedApplicationDirectoryFindsTheFile) {
  WriteFile(App("shop.ini"), "[Main]\nVersion=1.0\n");
  Start("[OPER1]\nTYP=INI\nFILE=Shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n",
        {"-w", App("shop"), "-s"});
  RunIni("OPER1", true);
  EXPECT_EQ(LogSinceStart().at(6), "----:INI:" + GlobalData->FAppDir + "Shop.ini");
  EXPECT_NE(GlobalData->FAppDir, run.dir / "Shop/");
  EXPECT_EQ(ReadFile(App("shop.ini")), "[Main]\nVersion=2.0\n");
  // One entry is shop.ini, and the folder holds one other even when no INI file is written; a
  // third would be a second file made under the other spelling.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dir / "Shop"), {}), 2);
}

TEST_F(OperationIniTest, EmptyFileEndsAfterTheValuesButStillAsksForRestart) {
  // RESTARTWINDOWS is handled before the file name is looked at, so the flag is set although
  // nothing is written.
  Start("[OPER1]\nTYP=INI\nSECTION=Main\nPARAM=Version\nVALUE=2.0\nRESTARTWINDOWS=1\n");
  RunIni("OPER1", true);
  EXPECT_EQ(
      LogSinceStart(),
      (Lines{"PROC:ProcessOperationINI: OPER1", "****:CheckRestart: -1",
             "----:ProcessOperationINI: LFileName=", "----:ProcessOperationINI: LSection=Main",
             "----:ProcessOperationINI: LParam=Version", "----:ProcessOperationINI: LValue=2.0"}));
  EXPECT_TRUE(GlobalData->FRestartWindows);
  GlobalData->FRestartWindows = false;  // this test's finish records no restart
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dir / "Shop"), {}), 1);
}

TEST_F(OperationIniTest, EmptyTextsAreWrittenAsEmptyTexts) {
  // The empty section name is the lines before the first header.
  WriteFile(App("shop.ini"), "=old\n[Main]\nk=v\n");
  // SECTION, PARAM and VALUE are left out and read as empty, so the target is the entry with an
  // empty key above [Main], and =old becomes a bare equals sign.
  Start("[OPER1]\nTYP=INI\nFILE=shop.ini\n");
  RunIni("OPER1", true);
  EXPECT_EQ(LogSinceStart().back(), "----:ProcessOperationINI: Write Sucefull");
  EXPECT_EQ(ReadFile(App("shop.ini")), "=\n[Main]\nk=v\n");
}

struct VersionCase {
  const char* param;
  bool copyOk;
  bool written;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << c.param << (c.copyOk ? " after good copies" : " after a failed copy");
}

class VersionRuleTest : public OperationIniTest, public testing::WithParamInterface<VersionCase> {};

// Only the exact key VersionUpdate waits for the copies; the operation ends
// normally either way, so the run goes on with the next section.
TEST_P(VersionRuleTest, VersionEntry) {
  const VersionCase& c = GetParam();
  WriteFile(App("shop.ini"), "[Main]\nOther=1\n");
  Start(std::string("[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=") + c.param +
        "\nVALUE=2.0\n[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Other\nVALUE=2\n");
  RunIni("OPER1", c.copyOk);
  // Copied before OPER2 adds its own lines, so the indexes below refer to OPER1 alone.
  const Lines first = LogSinceStart();
  RunIni("OPER2", c.copyOk);

  const std::string refused = "----:ProcessOperationINI: Unable set Version (\"copy\" failed)";
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[6], "----:INI:" + App("shop.ini"));
  EXPECT_EQ(first[7], c.written ? "----:ProcessOperationINI: Write Sucefull" : refused);
  // A key that was written stands after Other, in the script's spelling; a refused one leaves no
  // trace. Other becomes 2 in both cases, which shows that OPER2 does not depend on the copies.
  const std::string version = c.written ? std::string(c.param) + "=2.0\n" : "";
  EXPECT_EQ(ReadFile(App("shop.ini")), "[Main]\nOther=2\n" + version);
  EXPECT_EQ(LogSinceStart().back(), "----:ProcessOperationINI: Write Sucefull");
}

INSTANTIATE_TEST_SUITE_P(Spellings, VersionRuleTest,
                         testing::Values(VersionCase{"VersionUpdate", false, false},
                                         VersionCase{"VersionUpdate", true, true},
                                         VersionCase{"versionupdate", false, true},
                                         VersionCase{"VERSIONUPDATE", false, true}));

TEST_F(OperationIniTest, FailedWriteLeavesTheOperation) {
  // A folder with the file's name makes the write fail, whatever rights the test runs with.
  std::filesystem::create_directories(App("shop.ini"));
  Start("[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n");
  try {
    RunIni("OPER1", true);
    FAIL() << "the write did not fail";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + App("shop.ini"));
  }
  // The path is logged before the write is tried, so the last line names the file that failed and
  // no success line follows.
  EXPECT_EQ(LogSinceStart().back(), "----:INI:" + App("shop.ini"));
}

// The failure passes through the loop: no later section, no end caption.
TEST_F(OperationIniTest, FailedWriteStopsTheLoop) {
  WriteFile(App("first.ini"), "[Main]\nVersion=1.0\n");
  std::filesystem::create_directories(App("second.ini"));
  EXPECT_THROW(
      RunLoop("[OPER1]\nTYP=INI\nFILE=first.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
              "[OPER2]\nTYP=INI\nFILE=second.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
              "[OPER3]\nTYP=INI\nFILE=third.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"),
      EIniFileException);
  // The caption stays at the operation that failed, and the form still counts as having run its
  // script. The entry written by OPER1 is not taken back by the loop.
  EXPECT_EQ(form.Status(), "Operacja: OPER2-INI");
  EXPECT_TRUE(form.FExecuted);
  EXPECT_EQ(ReadFile(App("first.ini")), "[Main]\nVersion=2.0\n");
  EXPECT_FALSE(PathExists(App("third.ini")));
  const Lines lines = LogSinceStart();
  EXPECT_EQ(lines.back(), "----:INI:" + App("second.ini"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "PROC:ProcessOperationINI: OPER3"), 0);
}

}  // namespace
