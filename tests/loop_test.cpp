/*
 * Runs whole scripts through the form's loop and judges it by the run log, the caption and the
 * restart flag. LoopTest::Run feeds a script to RunLoop and keeps only the lines that
 * OperationLines picks, so the expected lists show which sections ran and in what order.
 * CheckRestartTest narrows these further to the restart lines and compares the flag in GlobalData
 * as well.
 */
#include <gtest/gtest.h>

#include "support/ScriptRun.h"

namespace {

using Lines = std::vector<std::string>;

// The operation lines of a log: their first lines and the restart rule's.
Lines OperationLines(const Lines& log) {
  Lines lines;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test.
  for (const std::string& line : log)
    if (line.rfind("PROC:", 0) == 0 || line.rfind("****:", 0) == 0) lines.push_back(line);
  return lines;
}

// gtest builds a new fixture for each test, and with it a new form. Call Run once per test, since
// a form that has run its script ignores a second call.
class LoopTest : public testing::Test, public ScriptRun {
 protected:
  // Runs the script on a fresh window and returns its operation lines.
  Lines Run(const std::string& script) { return OperationLines(RunLoop(script)); }
};

TEST_F(LoopTest, DispatchesByTypeInNumberOrder) {
  // The sections stand in the order 3, 1, 2 and partly in lower case, yet run as 1, 2, 3 and are
  // logged as OPER1 and OPER2. A REG operation logs neither its section nor a restart line.
  EXPECT_EQ(Run("[OPER3]\nTYP=REG\n[oper1]\ntyp=COPY\n[OPER2]\nTYP=INI\n"),
            (Lines{"PROC:ProcessOperationCopy: OPER1", "****:CheckRestart: 0",
                   "PROC:ProcessOperationINI: OPER2", "****:CheckRestart: 0",
                   "PROC:ProcessOperationREG:"}));
  EXPECT_EQ(form.Status(), "Akualizacja zakończona.");
}

TEST_F(LoopTest, StopsAtTheFirstGap) {
  EXPECT_EQ(Run("[OPER1]\nTYP=REG\n[OPER2]\nTYP=REG\n[OPER4]\nTYP=REG\n"),
            (Lines{"PROC:ProcessOperationREG:", "PROC:ProcessOperationREG:"}));
}

TEST_F(LoopTest, SectionWithoutKeysEndsTheScript) {
  EXPECT_EQ(Run("[OPER1]\n\n[OPER2]\nTYP=REG\n"), Lines{});
}

TEST_F(LoopTest, NumbersHaveNoLeadingZeros) {
  EXPECT_EQ(Run("[OPER01]\nTYP=REG\n"), Lines{});
}

TEST_F(LoopTest, TypeIsMatchedExactlyAfterBlanksAndQuotesAreGone) {
  // The two lines come from OPER4 and OPER5. The other four sections have a type that is empty,
  // missing or not an exact match; they run nothing, but do not end the loop either.
  EXPECT_EQ(Run("[OPER1]\nTYP=copy\n[OPER2]\nTYP=\n[OPER3]\nX=1\n[OPER4]\nTYP=  REG  \n"
                "[OPER5]\nTYP=\"REG\"\n[OPER6]\nTYP=REGS\n"),
            (Lines{"PROC:ProcessOperationREG:", "PROC:ProcessOperationREG:"}));
  EXPECT_EQ(form.Status(), "Akualizacja zakończona.");
}

TEST_F(LoopTest, MissingScriptRunsNothing) {
  Start({"-f", run.dir / "nothing.ini"});
  form.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
  EXPECT_EQ(OperationLines(GlobalData->FDebugInfo), Lines{});
  EXPECT_EQ(form.Status(), "Akualizacja zakończona.");
}

// The hidden window of a silent run gets every line too.
TEST_F(LoopTest, ListMirrorsTheRunLogInBothModes) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x", "-y"}, std::vector<std::string>{"-s", "-x"}}) {
    SCOPED_TRACE(args[0]);
    ScriptRun fresh;
    fresh.WriteScript("[OPER1]\nTYP=COPY\n[OPER2]\nTYP=REG\n");
    fresh.Start(args);
    TFrmMain& window = fresh.form;
    window.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
    EXPECT_EQ(window.Lines(), GlobalData->FDebugInfo);
    // Two empty lists would be equal as well, so the run must have logged something.
    EXPECT_GT(window.Lines().size(), 10u);
    EXPECT_TRUE(window.FExecuted);
  }
}

TEST_F(LoopTest, SecondCallChangesNothing) {
  Run("[OPER1]\nTYP=REG\n");
  const Lines logged = GlobalData->FDebugInfo;
  // Marks the caption and the list, because a second run with the same results would otherwise go
  // unnoticed. The run log is compared with its earlier copy.
  form.SetStatus("marker");
  form.AppendLine("extra");
  form.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
  form.FormActivate();
  EXPECT_EQ(GlobalData->FDebugInfo, logged);
  EXPECT_EQ(form.Status(), "marker");
  EXPECT_EQ(form.Lines().back(), "extra");
}

struct RestartCase {
  const char* name;
  const char* script;
  Lines restartLines;
  bool restart;
};

// LoopTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CheckRestartTest : public LoopTest, public testing::WithParamInterface<RestartCase> {};

TEST_P(CheckRestartTest, Flag) {
  Lines lines = Run(GetParam().script);
  Lines restartLines;
  for (const std::string& line : lines)
    if (line.rfind("****:", 0) == 0) restartLines.push_back(line);
  EXPECT_EQ(restartLines, GetParam().restartLines);
  EXPECT_EQ(GlobalData->FRestartWindows, GetParam().restart);
  GlobalData->FRestartWindows = false;  // this test's finish records no restart
}

// The log shows -1 for a set flag and 0 for a clear one. It is the flag of the whole run: in
// SetOnceStaysSet the second section says 0 and still logs -1. The last argument makes test names
// from the rows, so these may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Scripts, CheckRestartTest,
    testing::Values(
        RestartCase{"SetOnceStaysSet",
                    "[OPER1]\nTYP=COPY\nRESTARTWINDOWS=1\n[OPER2]\nTYP=INI\nRESTARTWINDOWS=0\n",
                    {"****:CheckRestart: -1", "****:CheckRestart: -1"},
                    true},
        RestartCase{"TextIsNoNumber",
                    "[OPER1]\nTYP=INI\nRESTARTWINDOWS=TRUE\n",
                    {"****:CheckRestart: 0"},
                    false},
        RestartCase{"AnyNonZeroNumber",
                    "[OPER1]\nTYP=COPY\nRESTARTWINDOWS=2\n",
                    {"****:CheckRestart: -1"},
                    true},
        RestartCase{"HexNumber",
                    "[OPER1]\nTYP=COPY\nRESTARTWINDOWS=$10\n",
                    {"****:CheckRestart: -1"},
                    true},
        RestartCase{"RegSectionsNeverAsk", "[OPER1]\nTYP=REG\nRESTARTWINDOWS=1\n", {}, false},
        RestartCase{"LaterSectionSets",
                    "[OPER1]\nTYP=COPY\n[OPER2]\nTYP=COPY\nRESTARTWINDOWS=-1\n",
                    {"****:CheckRestart: 0", "****:CheckRestart: -1"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
