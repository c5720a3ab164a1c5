#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

const std::string kSep(65, '=');
const std::string kDetail = "----:ProcessOperationCopy: ";

// Runs the tool in a private mount namespace after the shell commands of
// setup, and the commands of afterwards once it has ended; made is false
// when the namespace or the mounts could not be made.
struct WrappedRun {
  bool made;
  Scenario::Result result;
};
WrappedRun RunInNamespace(const Scenario& s, const std::string& setup,
                          const std::string& afterwards) {
  const std::string script =
      setup + " && touch '{ROOT}ns-ready' && { \"$@\"; rc=$?; " + afterwards + " exit $rc; }";
  Scenario::Result r = s.RunThrough({"unshare", "-m", "sh", "-c", script, "sh"}, {"-s", "-x"});
  return {s.Exists("ns-ready"), r};
}

TEST(ScenarioCopy, ReplacementAfterClosingTheApplicationLogsEveryLine) {
  Scenario s;
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", "NEW");
  ASSERT_TRUE(SetModified(s.Path("app/shop"), 315532800));          // 1980-01-01 00:00:00
  ASSERT_TRUE(SetModified(s.Path("app/update/shop"), 1710498031));  // 2024-03-15 10:20:31
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\nSHUTDOWN=1\n");
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"}, {{"TZ", "UTC0"}});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  s.ExpectLog({"W",
               "{APPUP}SHOP",
               "S",
               "FModeSilent: -1",
               "FconfigFile: {TOOL}UPDATE.INI",
               "FFileDir: {TOOL}",
               "FWaitToClose: -1",
               "FCloseApplication: SHOP",
               "FRunAppAfterFinish: 0",
               kSep,
               "Proc:WaitForClose-Enter:{TS}",
               "Proc:WaitForClose-Leave:{TS}",
               "PROC:ProcessOperationCopy: OPER1",
               "****:CheckRestart: 0",
               kDetail + "LShutDownApp=1",
               kDetail + "LFileName=shop",
               kDetail + "ShuttingDownApp-start:{TS}",
               "Proc:WaitForClose-Enter:{TS}",
               "Proc:WaitForClose-Leave:{TS}",
               kDetail + "ShuttingDownApp-end:{TS}",
               kDetail + "checking fileDate",
               kDetail + "FileNew:{TOOLUP}shop",
               kDetail + "FileOld:{APPUP}shop",
               kDetail + "File:{TOOLUP}shop  FileAge:1483690639",
               kDetail + "File:{APPUP}shop  FileAge:2162688",
               kDetail + "RenameFile",
               kDetail + "LOldFile:{APPUP}shop",
               kDetail + "LNewFile:{TOOLUP}shop",
               kDetail + "Operacja OK"});
  EXPECT_EQ(s.Read("app/shop"), "NEW");
  EXPECT_FALSE(s.Exists("app/update/shop"));
  EXPECT_FALSE(s.Exists("app/_shop"));
}

// A file dated before 1980 or after 2107 has no file age, which the log
// shows as -1; it is there all the same and goes in place.
struct DatedCase {
  const char* name;
  int64_t modified;  // seconds since 1970, UTC
};

class NewFileDatedOutsideTheAge : public testing::TestWithParam<DatedCase> {};

TEST_P(NewFileDatedOutsideTheAge, IsReplacedAndLoggedWithAgeMinusOne) {
  Scenario s;
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", "NEW");
  if (!SetModified(s.Path("app/update/shop"), GetParam().modified))
    GTEST_SKIP() << "this file system cannot hold the time " << GetParam().modified;
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\n");
  Scenario::Result r = s.Run({"-s", "-x"}, {{"TZ", "UTC0"}});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[log.size() - 6], s.Expand(kDetail + "File:{TOOLUP}shop  FileAge:-1"));
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{
                kDetail + "RenameFile", s.Expand(kDetail + "LOldFile:{APP}shop"),
                s.Expand(kDetail + "LNewFile:{TOOLUP}shop"), kDetail + "Operacja OK"}));
  EXPECT_EQ(s.Read("app/shop"), "NEW");
  EXPECT_FALSE(s.Exists("app/update/shop"));
}

INSTANTIATE_TEST_SUITE_P(Dates, NewFileDatedOutsideTheAge,
                         testing::Values(DatedCase{"In1975", 170856000},
                                         DatedCase{"In2110", 4431067200}),
                         [](const auto& info) { return std::string(info.param.name); });

const char* kNamespaceOnly =
    "the fault comes from a Linux mount namespace set up by a shell around the run";

// A relative directory part of one or two characters lies below the
// application folder like a longer one, never below the current directory
// (here a folder of the test's own).
TEST(ScenarioCopy, ShortRelativeFoldersLieBelowTheApplicationFolder) {
  Scenario s;
  s.Write("cwd/.keep", "");
  s.Write("app/update/x.dll", "NEW X");
  s.Write("app/update/y.dll", "NEW Y");
  s.Write("app/update/UPDATE.INI", s.Expand("[OPER1]\nTYP=COPY\nFILE=a{/}x.dll\n"
                                            "[OPER2]\nTYP=COPY\nFILE=ab{/}y.dll\n"));
  Scenario::Result r =
      s.RunThrough({"sh", "-c", "cd \"$0\" && exec \"$@\"", s.Path("cwd")}, {"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/a/x.dll"), "NEW X");
  EXPECT_EQ(s.Read("app/ab/y.dll"), "NEW Y");
  EXPECT_FALSE(s.Exists("cwd/a") || s.Exists("cwd/ab"));
}

TEST(ScenarioCopy, FailedMoveIntoPlaceRestoresTheOldFile) {
  if (UnderWine()) GTEST_SKIP() << kNamespaceOnly;
  Scenario s;
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", "NEW");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\n");
  // A mount point cannot be renamed, so the new file cannot move.
  WrappedRun run = RunInNamespace(s, "mount --bind '{TOOL}shop' '{TOOL}shop'", "");
  if (!run.made) GTEST_SKIP() << "no private mount namespace here: " << run.result.stderrText;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{
                kDetail + "RenameFile", s.Expand(kDetail + "LOldFile:{APP}shop"),
                s.Expand(kDetail + "LNewFile:{TOOLUP}shop"), kDetail + "Error restore File"}));
  EXPECT_EQ(s.Read("app/shop"), "OLD");
  EXPECT_EQ(s.Read("app/update/shop"), "NEW");
  EXPECT_FALSE(s.Exists("app/_shop"));
}

TEST(ScenarioCopy, NewFileOnAnotherFileSystemIsCopiedIntoPlace) {
  if (UnderWine()) GTEST_SKIP() << kNamespaceOnly;
  Scenario s;
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", std::string(200000, 'n'));
  chmod(s.Path("app/update/shop").c_str(), 0751);
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\n");
  // The tool folder becomes a tmpfs holding the same files; what it holds
  // after the run is kept in after/, and log.dat is put back where the
  // harness reads it.
  const std::string setup =
      "mkdir '{ROOT}stage' '{ROOT}after' && cp -a '{TOOL}.' '{ROOT}stage/' && "
      "mount -t tmpfs -o size=64m tmpfs '{TOOL}' && cp -a '{ROOT}stage/.' '{TOOL}'";
  WrappedRun run = RunInNamespace(
      s, setup,
      "cp -a '{TOOL}.' '{ROOT}after/' && umount '{TOOL}' && cp '{ROOT}after/log.dat' '{TOOL}';");
  if (!run.made)
    GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << run.result.stderrText;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "----:ProcessOperationCopy: Operacja OK");
  EXPECT_EQ(s.Read("app/shop"), std::string(200000, 'n'));
  EXPECT_EQ(std::filesystem::status(s.Path("app/shop")).permissions(),
            static_cast<std::filesystem::perms>(0751));
  EXPECT_FALSE(s.Exists("after/shop"));
  std::vector<std::string> appFiles;
  for (const auto& entry : std::filesystem::directory_iterator(s.Path("app")))
    appFiles.push_back(entry.path().filename());
  std::sort(appFiles.begin(), appFiles.end());
  EXPECT_EQ(appFiles, (std::vector<std::string>{"shop", "update"}));
}

// Names in the application folder that a replacement finds taken: the
// backup's (by a file of the application's own or one that a run killed
// before it deleted it left: either stays, the old file waits under a name
// of the tool's own), and, on Linux, two spellings of the old file or its
// folder, of which the run takes none and makes no third. What stays or
// goes, and the log's last lines.
struct TakenNameCase {
  const char* name;
  bool linuxOnly;  // two spellings of one name cannot exist on Windows
  const char* file;
  std::map<std::string, std::string> before;  // below app/
  std::vector<std::string> tail;
  std::map<std::string, std::string> after;  // below app/; "": gone
};

class TakenNames : public testing::TestWithParam<TakenNameCase> {};

TEST_P(TakenNames, ReplacementEndsAsLogged) {
  const TakenNameCase& t = GetParam();
  if (t.linuxOnly && UnderWine()) GTEST_SKIP() << "Windows folders hold one spelling of a name";
  Scenario s;
  for (const auto& [path, content] : t.before) s.Write("app/" + path, content);
  s.Write("app/update/UPDATE.INI", std::string("[OPER1]\nTYP=COPY\nFILE=") + t.file + "\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_GE(log.size(), t.tail.size());
  std::vector<std::string> expected;
  for (const std::string& line : t.tail) expected.push_back(s.Expand(kDetail + line));
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(t.tail.size()), log.end()),
            expected);
  for (const auto& [path, content] : t.after) {
    if (content.empty())
      EXPECT_FALSE(s.Exists("app/" + path)) << path;
    else
      EXPECT_EQ(s.Read("app/" + path), content) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenNames,
    testing::Values(
        TakenNameCase{
            "BackupNameTakenBesideTheOldFile",
            false,
            "shop",
            {{"shop", "OLD"}, {"_shop", "OLDER"}, {"update/shop", "NEW"}},
            {"LNewFile:{TOOLUP}shop", "Operacja OK"},
            {{"shop", "NEW"}, {"_shop", "OLDER"}, {"_shop.upd-old", ""}, {"update/shop", ""}}},
        TakenNameCase{"BackupNameTakenWithoutTheOldFile",
                      false,
                      "shop",
                      {{"_shop", "OLD"}, {"update/shop", "NEW"}},
                      {"LNewFile:{TOOLUP}shop", "Operacja OK"},
                      {{"shop", "NEW"}, {"_shop", "OLD"}}},
        TakenNameCase{"TwoSpellingsOfTheOldFile",
                      true,
                      "Shop",
                      {{"SHOP", "OLD 1"}, {"shop", "OLD 2"}, {"update/Shop", "NEW"}},
                      {"LNewFile:{TOOLUP}Shop", "Error restore File"},
                      {{"SHOP", "OLD 1"},
                       {"shop", "OLD 2"},
                       {"Shop", ""},
                       {"_Shop", ""},
                       {"_SHOP", ""},
                       {"_shop", ""},
                       {"update/Shop", "NEW"}}},
        TakenNameCase{"TwoSpellingsOfItsFolder",
                      true,
                      "Data/shop",
                      {{"DATA/shop", "OLD 1"}, {"data/shop", "OLD 2"}, {"update/shop", "NEW"}},
                      {"LNewFile:{TOOLUP}shop", "Error restore File"},
                      {{"DATA/shop", "OLD 1"},
                       {"data/shop", "OLD 2"},
                       {"Data", ""},
                       {"DATA/_shop", ""},
                       {"data/_shop", ""},
                       {"update/shop", "NEW"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
