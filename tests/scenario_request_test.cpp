// Asked for help or the version, the tool answers and touches nothing, even
// beside a script that would replace a file and restart the machine.
#include <gtest/gtest.h>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

struct RequestCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* answer;  // its beginning
  bool onlyWhereSlashBeginsSwitches;
};

class Request : public testing::TestWithParam<RequestCase> {};

TEST_P(Request, IsAnsweredAndNothingRuns) {
  const RequestCase& c = GetParam();
  Scenario s;
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", "NEW");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\nRESTARTWINDOWS=1\n");
  Scenario::Result r = s.Run(c.arguments);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  if (c.onlyWhereSlashBeginsSwitches && !UnderWine()) {
    // Here a single argument like any other: ignored, and the update runs.
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(s.Read("app/shop"), "NEW");
    EXPECT_TRUE(s.RestartRequested());
    return;
  }
  if (UnderWine()) {
    // A Windows program has no console: the answer comes in a box.
    EXPECT_EQ(r.boxes, 1);
    EXPECT_EQ(r.stderrText.rfind(std::string("upd: ") + c.answer, 0), 0u) << r.stderrText;
  } else {
    EXPECT_EQ(r.stdoutText.rfind(c.answer, 0), 0u) << r.stdoutText;
    EXPECT_EQ(r.stderrText, "");
  }
  EXPECT_EQ(s.Read("app/shop"), "OLD");
  EXPECT_EQ(s.Read("app/update/shop"), "NEW");
  EXPECT_FALSE(s.Exists("app/update/log.dat"));
  EXPECT_FALSE(s.RestartRequested());
}

// Where nobody could see a box (a service's window station), the answer
// comes on standard output, as on Linux, instead of a box that waits.
TEST(RequestNobodySees, IsAnsweredOnStandardOutput) {
  if (!UnderWine()) GTEST_SKIP() << "window stations are Windows'";
  Scenario s;
  Scenario::Result r =
      s.RunThrough({"/usr/lib/wine/wine64", UPD_WINE_TESTAPP, "invisible"}, {"--version"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.boxes, 0);
  EXPECT_EQ(r.stdoutText.rfind("upd " UPD_EXPECTED_VERSION, 0), 0u) << r.stdoutText;
  EXPECT_FALSE(s.Exists("app/update/log.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Request,
    testing::Values(RequestCase{"Help", {"--help"}, "usage: upd ", false},
                    RequestCase{"Version", {"--version"}, "upd " UPD_EXPECTED_VERSION, false},
                    RequestCase{"SlashQuestionMark", {"/?"}, "usage: upd ", true},
                    // Asked among the switches of a run, in any spelling, the
                    // tool still only answers.
                    RequestCase{"HelpAfterSilent", {"--help", "-s"}, "usage: upd ", false},
                    RequestCase{"SilentThenHelp", {"-s", "--help"}, "usage: upd ", false},
                    RequestCase{"UpperCase", {"--HELP"}, "usage: upd ", false},
                    RequestCase{"OneDash", {"-help"}, "usage: upd ", false},
                    RequestCase{"QuestionMark", {"-?"}, "usage: upd ", false},
                    RequestCase{"H", {"-s", "-d", "-h"}, "usage: upd ", false},
                    RequestCase{"VersionAmongSwitches", {"-s", "-Version"},
                                "upd " UPD_EXPECTED_VERSION, false},
                    RequestCase{"SlashQuestionMarkSilent", {"/?", "-s"}, "usage: upd ", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
