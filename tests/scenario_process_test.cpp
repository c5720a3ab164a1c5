#include <gtest/gtest.h>

#include "support/Scenario.h"
#include "support/Sleeper.h"
#include "support/Wine.h"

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

// The name is matched as given: no extension is added to one that has none.
TEST(ScenarioProcess, NameWithoutExtensionLeavesTheProgramWithOne) {
  Scenario s;
  Sleeper program(s.Path("app/shop.exe"));
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(program.StillRunning());
  s.ExpectLogStartsWith({"W", "{APPUP}SHOP"});
}

// Windows compares image paths upper-cased by the code page, so letters
// beyond a to z (ó, Ó), which the switches keep as they are, match in
// either case, on the image's side as on the switch's.
struct LetterCaseCase {
  const char* name;
  const char* image;    // below app/
  const char* switchW;  // after {APP}
};

class ScenarioProcessLetterCase : public testing::TestWithParam<LetterCaseCase> {};

TEST_P(ScenarioProcessLetterCase, ImageDifferingOnlyInLetterCaseIsClosed) {
  if (!UnderWine()) GTEST_SKIP() << "Windows paths compare without regard to letter case";
  Scenario s;
  Sleeper target(s.Path(std::string("app/") + GetParam().image));
  Scenario::Result r = s.Run({"-w", std::string("{APP}") + GetParam().switchW, "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(target.WasKilled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioProcessLetterCase,
    testing::Values(LetterCaseCase{"SwitchLower", "SKLEP\xC3\x93.EXE", "sklep\xC3\xB3.exe"},
                    LetterCaseCase{"ImageLower", "Sklep\xC3\xB3.exe", "SKLEP\xC3\x93.EXE"}),
    [](const auto& info) { return std::string(info.param.name); });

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
