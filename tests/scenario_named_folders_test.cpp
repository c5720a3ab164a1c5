// Linux folders may differ only in letter case: another install of the same
// application beside this one, "App" beside "app". The run works on the
// folders that were named (its own, as the system gives it, and the one -w
// names), never on a case variant of them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/Scenario.h"
#include "support/Sleeper.h"
#include "support/Wine.h"

namespace {

const char* kLinuxOnly = "a Windows file system holds no two names that differ only in case";

// What the files of both installs hold after the run; "" for no file.
struct Contents {
  std::string app, appNew, other, otherNew;
};

struct SiblingCase {
  const char* name;
  std::vector<std::string> args;
  Contents after;
};

class CaseVariantSibling : public testing::TestWithParam<SiblingCase> {};

TEST_P(CaseVariantSibling, TheRightFileMovesAndTheOtherInstallStaysAsItWas) {
  if (UnderWine()) GTEST_SKIP() << kLinuxOnly;
  const SiblingCase& c = GetParam();
  Scenario s;
  s.Write("app/x.dll", "OLD");
  s.Write("app/update/x.dll", "NEW");
  s.Write("App/x.dll", "OTHER OLD");
  s.Write("App/update/x.dll", "OTHER NEW");
  ASSERT_TRUE(SetModified(s.Path("App/update/x.dll"), 1710498031));
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=x.dll\n");
  Scenario::Result r = s.Run(c.args);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "----:ProcessOperationCopy: Operacja OK");
  const auto content = [&](const std::string& path) { return s.Exists(path) ? s.Read(path) : ""; };
  EXPECT_EQ(content("app/x.dll"), c.after.app);
  EXPECT_EQ(content("app/update/x.dll"), c.after.appNew);
  EXPECT_EQ(content("App/x.dll"), c.after.other);
  EXPECT_EQ(content("App/update/x.dll"), c.after.otherNew);
  struct stat st;
  ASSERT_EQ(stat(s.Path("App/update/x.dll").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1710498031);
  EXPECT_FALSE(s.Exists("app/_x.dll") || s.Exists("App/_x.dll"));
}

INSTANTIATE_TEST_SUITE_P(Runs, CaseVariantSibling,
                         testing::Values(SiblingCase{"ApplicationAboveTheTool",
                                                     {"-s", "-x"},
                                                     {"NEW", "", "OTHER OLD", "OTHER NEW"}},
                                         SiblingCase{"ApplicationNamed",
                                                     {"-w", "{ROOT}app/shop", "-s"},
                                                     {"NEW", "", "OTHER OLD", "OTHER NEW"}},
                                         // The other install's folder named on purpose: its file is
                                         // replaced, by the new file of this tool's folder.
                                         SiblingCase{"OtherInstallNamed",
                                                     {"-w", "{ROOT}App/shop", "-s"},
                                                     {"OLD", "", "NEW", "OTHER NEW"}}),
                         [](const auto& info) { return std::string(info.param.name); });

class TwoSpellingsRunning : public testing::TestWithParam<const char*> {};

TEST_P(TwoSpellingsRunning, OnlyTheProgramNamedIsClosed) {
  if (UnderWine()) GTEST_SKIP() << kLinuxOnly;
  const std::string named = GetParam(), other = named == "App" ? "app" : "App";
  Scenario s;
  Sleeper target(s.Path(named + "/sleeper"));
  Sleeper bystander(s.Path(other + "/sleeper"));
  Scenario::Result r = s.Run({"-w", "{ROOT}" + named + "/sleeper", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(target.WasKilled());
  EXPECT_TRUE(bystander.StillRunning());
}

INSTANTIATE_TEST_SUITE_P(Folders, TwoSpellingsRunning, testing::Values("App", "app"));

// With one spelling on disk, the folder -w names in another case is that one.
TEST(NamedFolders, ApplicationNamedInAnotherCaseIsClosedAndUpdated) {
  Scenario s;
  Sleeper target(s.Path("app/sleeper"));
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", "NEW");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\n");
  Scenario::Result r = s.Run({"-w", "{ROOT}APP{/}SLEEPER", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(target.WasKilled());
  EXPECT_EQ(s.Read("app/shop"), "NEW");
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "----:ProcessOperationCopy: Operacja OK");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      s.Expand("----:ProcessOperationCopy: FileOld:{ROOTUP}APP{/}shop")),
            log.end());
}

// Where the application's folder is one of two spellings and neither is the
// one named, nothing is guessed: the new file has no place to go.
TEST(NamedFolders, TargetFolderMatchingTwoSpellingsTakesTheRestorePath) {
  if (UnderWine()) GTEST_SKIP() << kLinuxOnly;
  Scenario s;
  s.Write("app/Lib/x.dll", "OLD ONE");
  s.Write("app/lib/x.dll", "OLD TWO");
  s.Write("app/update/x.dll", "NEW");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=LIB/x.dll\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "----:ProcessOperationCopy: Error restore File");
  EXPECT_EQ(s.Read("app/Lib/x.dll"), "OLD ONE");
  EXPECT_EQ(s.Read("app/lib/x.dll"), "OLD TWO");
  EXPECT_EQ(s.Read("app/update/x.dll"), "NEW");
  EXPECT_FALSE(s.Exists("app/LIB"));
}

}  // namespace
