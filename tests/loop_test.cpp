#include <gtest/gtest.h>

#include "FMain.h"
#include "support/RunFixture.h"

namespace {

class LoopTest : public testing::Test {
 protected:
  // Runs the script on a fresh window and returns the operation lines
  // (their first lines and the restart rule's lines).
  std::vector<std::string> Run(const std::string& script) {
    WriteFile(run.ToolDir() + "UPDATE.INI", script);
    run.Start({"-s", "-x"});
    form.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
    return OperationLines();
  }
  std::vector<std::string> OperationLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : GlobalData->FDebugInfo)
      if (line.rfind("PROC:", 0) == 0 || line.rfind("****:", 0) == 0) lines.push_back(line);
    return lines;
  }

  RunFixture run;
  TFrmMain form;
};

using Lines = std::vector<std::string>;

TEST_F(LoopTest, DispatchesByTypeInNumberOrder) {
  EXPECT_EQ(Run("[OPER3]\nTYP=REG\n[oper1]\ntyp=COPY\n[OPER2]\nTYP=INI\n"),
            (Lines{"PROC:ProcessOperationCopy: OPER1", "****:CheckRestart: 0",
                   "PROC:ProcessOperationINI: OPER2", "****:CheckRestart: 0",
                   "PROC:ProcessOperationREG:"}));
  EXPECT_EQ(form.lbInfo.Caption(), "Akualizacja zakończona.");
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
  EXPECT_EQ(Run("[OPER1]\nTYP=copy\n[OPER2]\nTYP=\n[OPER3]\nX=1\n[OPER4]\nTYP=  REG  \n"
                "[OPER5]\nTYP=\"REG\"\n[OPER6]\nTYP=REGS\n"),
            (Lines{"PROC:ProcessOperationREG:", "PROC:ProcessOperationREG:"}));
  EXPECT_EQ(form.lbInfo.Caption(), "Akualizacja zakończona.");
}

TEST_F(LoopTest, MissingScriptRunsNothing) {
  run.Start({"-f", run.dir / "nothing.ini"});
  form.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
  EXPECT_EQ(OperationLines(), Lines{});
  EXPECT_EQ(form.lbInfo.Caption(), "Akualizacja zakończona.");
}

// The hidden window of a silent run gets every line too.
TEST_F(LoopTest, ListMirrorsTheRunLogInBothModes) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x", "-y"}, std::vector<std::string>{"-s", "-x"}}) {
    SCOPED_TRACE(args[0]);
    RunFixture fresh;
    WriteFile(fresh.ToolDir() + "UPDATE.INI", "[OPER1]\nTYP=COPY\n[OPER2]\nTYP=REG\n");
    fresh.Start(args);
    TFrmMain window;
    window.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
    EXPECT_EQ(window.ListBox1.Items(), GlobalData->FDebugInfo);
    EXPECT_GT(window.ListBox1.Items().size(), 10u);
    EXPECT_TRUE(window.FExecuted);
  }
}

TEST_F(LoopTest, SecondCallChangesNothing) {
  Run("[OPER1]\nTYP=REG\n");
  const Lines log = GlobalData->FDebugInfo;
  form.lbInfo.SetCaption("marker");
  form.ListBox1.Add("extra");
  form.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
  form.FormActivate();
  EXPECT_EQ(GlobalData->FDebugInfo, log);
  EXPECT_EQ(form.lbInfo.Caption(), "marker");
  EXPECT_EQ(form.ListBox1.Items().back(), "extra");
}

struct RestartCase {
  const char* name;
  const char* script;
  Lines restartLines;
  bool restart;
};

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
