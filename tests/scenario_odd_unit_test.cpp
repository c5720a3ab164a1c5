// Units of odd scripts and folders, as users really make them: one file
// under two spellings, a file and its backup's name both changed, an INI
// entry into a replaced file or into a file of the run's own spelled
// otherwise, an INI file that is a link, files an INI section makes and a
// COPY replaces, a registry store the run makes. Each ends fully applied, or
// fully as before with nothing lost and nothing of the run left over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/Command.h"
#include "support/Scenario.h"
#include "support/UnitUpdate.h"
#include "support/Wine.h"

namespace {

namespace fs = std::filesystem;

// Section n, which fails at run time, after every section before it changed
// what it changes: its INI file is a folder.
std::string Failing(int n) {
  return "[OPER" + std::to_string(n) +
         "]\nTYP=INI\nFILE=blocked.ini\nSECTION=Main\nPARAM=K\nVALUE=1\n";
}

struct OddCase {
  const char* name;
  bool linuxOnly;  // two spellings in letter case, links: what Windows has not
  std::map<std::string, std::string> before;  // below the root
  std::string operations;  // OPER1... ({/} is the path delimiter); Failing(n) may follow
  std::string logged;      // the start of a line the run logs ({APP} and the like expanded)
  // Empty: the run fails and every file is as it was. Else the files after
  // a complete run ("" for one that must be gone).
  std::map<std::string, std::string> after;
};

void PrintTo(const OddCase& c, std::ostream* os) {
  *os << c.name;
}

class OddUnit : public testing::TestWithParam<OddCase> {};

TEST_P(OddUnit, EndsAllNewOrAsBefore) {
  const OddCase& c = GetParam();
  if (c.linuxOnly && UnderWine()) GTEST_SKIP() << "a Linux folder's case";
  Scenario s;
  for (const auto& [path, content] : c.before) s.Write(path, content);
  fs::create_directories(s.Path("app/blocked.ini"));
  s.Write("app/update/UPDATE.INI", s.Expand("[UPDATE]\nATOMIC=1\n" + c.operations));
  const auto files = Files(s);
  const Scenario::Result r = s.Run({"-s", "-x"});
  if (!c.logged.empty()) {
    const std::vector<std::string> log = s.LogLines();
    EXPECT_TRUE(
        std::any_of(log.begin(), log.end(),
                    [&](const std::string& line) { return line.starts_with(s.Expand(c.logged)); }))
        << s.Expand(c.logged) << "\n"
        << s.Read("app/update/log.dat");
  }
  EXPECT_FALSE(s.Exists("app/update/update.journal"));
  if (c.after.empty()) {
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    EXPECT_EQ(Files(s), files);
    return;
  }
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  for (const auto& [path, content] : c.after) {
    if (content.empty())
      EXPECT_FALSE(s.Exists(path)) << path;
    else
      EXPECT_EQ(s.ReadIni(path), content) << path;
  }
}

std::string Copy(int n, const std::string& file) {
  return "[OPER" + std::to_string(n) + "]\nTYP=COPY\nFILE=" + file + "\n";
}

std::string Ini(int n, const std::string& file, const std::string& value) {
  return "[OPER" + std::to_string(n) + "]\nTYP=INI\nFILE=" + file +
         "\nSECTION=Main\nPARAM=Extra\nVALUE=" + value + "\n";
}

const OddCase kCases[] = {
    {"OneFileInTwoLetterCases",
     true,
     {{"app/a.dll", "OLD"}, {"app/update/a.dll", "NEW"}},
     Copy(1, "a.dll") + Copy(2, "A.DLL"),
     "----:Preflight: OPER2: Replaced by an earlier section too:",
     {}},
    {"OneFileThroughAFolderAndBack",
     false,
     {{"app/a.dll", "OLD"}, {"app/sub/keep", "x"}, {"app/update/a.dll", "NEW"}},
     Copy(1, "a.dll") + Copy(2, "sub{/}..{/}a.dll"),
     "----:Preflight: OPER2: Replaced by an earlier section too:",
     {}},
    // The first section's backup would be the file the second installs.
    {"AFileAndItsBackupsName",
     false,
     {{"app/a.dll", "OLD"}, {"app/update/a.dll", "NEW"}, {"app/update/_a.dll", "NEW _A"}},
     Copy(1, "a.dll") + Copy(2, "_a.dll"),
     "----:Preflight: OPER1: The backup {APP}_a.dll is a file that OPER2 changes too",
     {}},
    // "_a.dll" is the application's own: it stays, the backup goes elsewhere.
    {"TheApplicationsOwnBackupName",
     false,
     {{"app/a.dll", "OLD"}, {"app/_a.dll", "OWN"}, {"app/update/a.dll", "NEW"}},
     Copy(1, "a.dll"),
     "",
     {{"app/a.dll", "NEW"}, {"app/_a.dll", "OWN"}, {"app/_a.dll.upd-old", ""}}},
    // The roll back writes the INI file's old bytes into the file in place,
    // never into the new release's file it puts back beside the tool.
    {"IniIntoAReplacedFileSpelledOtherwise",
     false,
     {{"app/shop.ini", "[Main]\nV=1\n"}, {"app/update/shop.ini", "[Main]\nV=2\n"}},
     Copy(1, "shop.ini") + Ini(2, ".{/}shop.ini", "x") + Failing(3),
     "PROC:Rollback: OPER3 failed: EIniFileException: Unable to write to {APP}blocked.ini",
     {}},
    {"IniIntoAReplacedFileInAnotherLetterCase",
     true,
     {{"app/shop.ini", "[Main]\nV=1\n"}, {"app/update/shop.ini", "[Main]\nV=2\n"}},
     Copy(1, "shop.ini") + Ini(2, "SHOP.INI", "x") + Failing(3),
     "",
     {}},
    {"IniIntoTheScriptSpelledOtherwise",
     true,
     {},
     Ini(1, ".{/}update{/}update.ini", "x"),
     "----:Preflight: OPER1: The INI entry goes into the script itself",
     {}},
    {"IniIntoTheJournal",
     false,
     {},
     Ini(1, "update{/}UPDATE.JOURNAL", "x"),
     "----:Preflight: OPER1: The INI entry goes into a file of the run's own:{APP}update{/}"
     "UPDATE.JOURNAL",
     {}},
    {"IniIntoLogDat",
     false,
     {},
     Ini(1, "update{/}log.dat", "x"),
     "----:Preflight: OPER1: The INI entry goes into a file of the run's own:{APP}update{/}log.dat",
     {}},
    // Made by an INI section, then replaced: its backup goes at the commit,
    // and with the roll back it goes too, as does the file.
    {"MadeByAnIniSectionThenReplaced",
     false,
     {{"app/update/new.ini", "[Main]\nShipped=1\n"}},
     Ini(1, "new.ini", "x") + Copy(2, "new.ini"),
     "",
     {{"app/new.ini", "[Main]\nShipped=1\n"}, {"app/_new.ini", ""}}},
    {"MadeByAnIniSectionThenReplacedThenRolledBack",
     false,
     {{"app/update/new.ini", "[Main]\nShipped=1\n"}},
     Ini(1, "new.ini", "x") + Copy(2, "new.ini") + Failing(3),
     "",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, OddUnit, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An INI file that is a link: the write goes through it, and so does the
// roll back, which leaves the link a link.
TEST(OddUnitLinux, TheRollBackWritesThroughALinkAsTheWriteDid) {
  if (UnderWine()) GTEST_SKIP() << "a link of the Linux build";
  Scenario s;
  s.Write("app/real/shop.ini", "[Main]\nV=1\n");
  fs::create_symlink(s.Path("app/real/shop.ini"), s.Path("app/shop.ini"));
  fs::create_directories(s.Path("app/blocked.ini"));
  s.Write("app/update/UPDATE.INI", "[UPDATE]\nATOMIC=1\n" + Ini(1, "shop.ini", "x") + Failing(2));
  const Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  EXPECT_TRUE(fs::is_symlink(s.Path("app/shop.ini")));
  EXPECT_EQ(s.Read("app/real/shop.ini"), "[Main]\nV=1\n");
}

// A registry store that the run made goes with its roll back: nothing of
// the run is left, not an empty store.
TEST(OddUnitLinux, AStoreTheRunMadeGoesWithTheRollBack) {
  if (UnderWine()) GTEST_SKIP() << "the registry store of the Linux build";
  Scenario s;
  fs::create_directories(s.Path("app/blocked.ini"));
  s.Write("app/update/UPDATE.INI",
          "[UPDATE]\nATOMIC=1\n[OPER1]\nTYP=REG\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=V\n"
          "VALUE=2\n" +
              Failing(2));
  const Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  EXPECT_FALSE(s.Exists("registry/HKEY_CURRENT_USER.reg"))
      << s.Read("registry/HKEY_CURRENT_USER.reg");
}

// Windows: a file that another program holds open without sharing its
// deletion (a scanner, the application's helper) is waited for by the roll
// back as by the forward moves: it ends all old, not part new.
TEST(OddUnitWindows, TheRollBackWaitsForAHeldFile) {
  if (!UnderWine()) GTEST_SKIP() << "a Windows program's held file, under Wine";
  Scenario s;
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", "NEW");
  s.Write("app/held.ini", "[Main]\r\nV=1\r\n");
  fs::create_directories(s.Path("app/blocked.ini"));
  s.Write("app/update/UPDATE.INI",
          "[UPDATE]\nATOMIC=1\n" + Copy(1, "shop") + Ini(2, "held.ini", "x") + Failing(3));
  const auto files = Files(s);
  TempDir ready;
  // The INI write waits for its file until the new shop is held; the roll
  // back then finds it held for three seconds more.
  const int iniHolder = StartCommand(
      {"/usr/lib/wine/wine64", UPD_WINE_TESTAPP, "hold-until", WinePath(ready / "shop"),
       WinePath(s.Path("app/held.ini")), WinePath(ready / "ini")},
      WineSession::Get().Env());
  const int shopHolder = StartCommand(
      {"/usr/lib/wine/wine64", UPD_WINE_TESTAPP, "hold-once", WinePath(s.Path("app/_shop")), "3",
       WinePath(s.Path("app/shop")), WinePath(ready / "shop")},
      WineSession::Get().Env());
  for (int i = 0; i < 3000 && !PathExists(ready / "ini"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Scenario::Result r = s.Run({"-s", "-x"});
  for (const int pid : {iniHolder, shopHolder}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(PathExists(ready / "shop")) << "the new shop was never held";
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  const std::vector<std::string> log = s.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), s.Expand("----:Rollback: File in use:{APP}shop")),
            log.end())
      << s.Read("app/update/log.dat");
  EXPECT_EQ(Files(s), files);
}

}  // namespace
