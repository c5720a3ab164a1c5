#include <gtest/gtest.h>

#include <algorithm>

#include "Text.h"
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

// However the program file was typed, the run closes the program that runs
// it and replaces the files in its folder: relative to the current folder,
// with ".." in it, or with '/' between its parts (on Windows too).
struct TypedPathCase {
  const char* name;
  const char* program;  // {APP} and the like expanded, then every '\\' made '/' when asked
  bool slashes;
};

class ScenarioProcessTypedPath : public testing::TestWithParam<TypedPathCase> {};

TEST_P(ScenarioProcessTypedPath, ClosesTheProgramAndUpdatesItsFolder) {
  const TypedPathCase& c = GetParam();
  Scenario s;
  Sleeper target(s.Path("app/sleeper"));
  s.Write("app/data.txt", "OLD");
  s.Write("app/update/data.txt", "NEW");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=data.txt\n");
  std::string program = s.Expand(c.program);
  if (c.slashes) std::replace(program.begin(), program.end(), '\\', '/');
  // The current folder is the root, which holds app/.
  Scenario::Result r = s.RunThrough({"env", "-C", s.root().path()}, {"-w", program, "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(target.WasKilled());
  EXPECT_EQ(s.Read("app/data.txt"), "NEW");
  EXPECT_FALSE(s.Exists("app/_data.txt"));
  EXPECT_FALSE(s.Exists("data.txt"));
  const std::vector<std::string> log = s.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "----:ProcessOperationCopy: Operacja OK"), log.end());
  // The opening lines keep the text as typed.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], UpperAZ(program));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioProcessTypedPath,
    testing::Values(TypedPathCase{"RelativeToTheCurrentFolder", "app{/}sleeper", false},
                    TypedPathCase{"ThroughTheToolFolderAndBack", "{APP}update{/}..{/}sleeper",
                                  false},
                    TypedPathCase{"WithSlashes", "{APP}sleeper", true},
                    TypedPathCase{"RelativeWithSlashes", "app{/}update{/}..{/}sleeper", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
