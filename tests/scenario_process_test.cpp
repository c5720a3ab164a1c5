#include <gtest/gtest.h>

#include "support/Scenario.h"
#include "support/Sleeper.h"

namespace {

TEST(ScenarioProcess, ClosesTheTargetByItsFullPathOnly) {
  Scenario s;
  Sleeper target(s.Path("app/Sleeper"));
  Sleeper sameNameElsewhere(s.Path("other/Sleeper"));
  Scenario::Result r = s.Run({"-w", "{APP}sleeper", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(target.WasKilled());
  EXPECT_TRUE(sameNameElsewhere.StillRunning());
  s.ExpectLogStartsWith({"W", "{APPUP}SLEEPER", "S"});
}

TEST(ScenarioProcess, EveryRunningInstanceIsClosed) {
  Scenario s;
  Sleeper first(s.Path("app/sleeper"));
  Sleeper second(s.Path("app/sleeper"));
  Scenario::Result r = s.Run({"-z", "{APP}sleeper", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(first.WasKilled());
  EXPECT_TRUE(second.WasKilled());
}

TEST(ScenarioProcess, NoApplicationNameClosesNothing) {
  Scenario s;
  Sleeper bystander(s.Path("app/sleeper"));
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(bystander.StillRunning());
}

TEST(ScenarioProcess, TheToolNeverClosesItself) {
  Scenario s;
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=REG\n");
  Scenario::Result r = s.Run({"-w", "{TOOL}upd{EXE}", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "PROC:ProcessOperationREG:");
}

}  // namespace
