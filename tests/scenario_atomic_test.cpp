// Scripts that are one unit ([UPDATE] ATOMIC=1): they end with every
// operation applied, or with the application, its INI files and its registry
// values exactly as before, the new files back beside the tool. The same
// script without the section runs as any script always did.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "platform/run-lock.h"
#include "support/Command.h"
#include "support/Scenario.h"
#include "support/Strace.h"
#include "support/UnitUpdate.h"
#include "support/Wine.h"

namespace {

namespace fs = std::filesystem;

// The SHA-256 of "test".
const std::string kTestSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A folder under every name the old file of app/lib.so could wait under:
// it cannot move aside, and so cannot be replaced.
void BlockBackups(const Scenario& s) {
  fs::create_directories(s.Path("app/_lib.so"));
  fs::create_directories(s.Path("app/_lib.so.upd-old"));
  for (int n = 2; n <= 9; ++n)
    fs::create_directories(s.Path("app/_lib.so.upd-old" + std::to_string(n)));
}

bool Logged(const Scenario& s, const std::string& start) {
  for (const std::string& line : s.LogLines())
    if (line.starts_with(s.Expand(start))) return true;
  return false;
}

TEST(ScenarioAtomic, ACompleteRunLeavesEverythingNewAndNothingBehind) {
  Scenario s;
  UnitUpdate().LayOut(s);
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(NotAllNew(s), "");
  EXPECT_TRUE(Logged(s, "PROC:Commit: {TOOL}update.journal"));

  // Run again, its new files gone: nothing is changed, and that is no
  // failure where the replaced files carry their checksum.
  s.Write("app/update/UPDATE.INI",
          "[UPDATE]\nATOMIC=1\n[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=" + kTestSha + "\n");
  s.Write("app/shop", "test");
  r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(Logged(s, "----:Preflight: OPER1: Already applied:{APP}shop"));
  EXPECT_FALSE(Logged(s, "PROC:ProcessOperationCopy"));
}

// A failure at each operation in turn: the run ends as a failure, with the
// files, INI files and registry values as they were and no journal.
TEST(ScenarioAtomic, AFailureAnywhereLeavesEverythingOld) {
  struct Case {
    const char* name;
    std::function<void(const Scenario&)> spoil;
    const char* logged;  // the line that names the failure
    bool storeFails = false;
  };
  const Case cases[] = {
      {"missing new file", [](const Scenario& s) { fs::remove(s.Path("app/update/lib.so")); },
       "----:Preflight: OPER2: Source not found:{TOOLUP}lib.so"},
      {"checksum mismatch", [](const Scenario& s) { s.Write("app/update/lib.so", "NEW LIB!"); },
       "----:Preflight: OPER2: SHA256 mismatch:{TOOLUP}lib.so"},
      // A watch of no length the run could keep.
      {"CONFIRM no number of seconds",
       [](const Scenario& s) {
         s.Write("app/update/UPDATE.INI",
                 ReplaceAll(s.Read("app/update/UPDATE.INI"), "ATOMIC=1", "CONFIRM=soon"));
       },
       "----:Preflight: UPDATE: CONFIRM is no number of seconds from 1 to 3600:soon"},
      // A folder under every name the backup could have: nothing to move
      // the old file aside to.
      {"no backup name", BlockBackups,
       "----:Preflight: OPER2: No free name for the backup:{APP}_lib.so.upd-old"},
      // A file where the folder of a new file is made: the copy fails.
      {"move", [](const Scenario& s) { s.Write("app/plugins", "a file"); },
       "PROC:Rollback: OPER3 failed: the new file was not put in place"},
      // The rest of the script would be read as the write leaves it.
      {"INI write into the script",
       [](const Scenario& s) {
         s.Write(
             "app/update/UPDATE.INI",
             ReplaceAll(s.Read("app/update/UPDATE.INI"), "FILE=new.ini",
                        std::string("FILE=update") + (UnderWine() ? "\\" : "/") + "UPDATE.INI"));
       },
       "----:Preflight: OPER5: The INI entry goes into the script itself"},
      {"INI write", [](const Scenario& s) { fs::create_directories(s.Path("app/new.ini")); },
       "PROC:Rollback: OPER5 failed: EIniFileException: Unable to write to"},
      // The registry store cannot be locked (Linux); a key name longer than
      // the registry takes (Windows, which refuses it at the pre-flight).
      {"REG write",
       [](const Scenario& s) {
         if (UnderWine())
           s.Write("app/update/UPDATE.INI", ReplaceAll(s.Read("app/update/UPDATE.INI"), "\\New\n",
                                                       "\\" + std::string(300, 'n') + "\n"));
       },
       // Windows tells of the long name already when the pre-flight reads it.
       UnderWine() ? "----:Preflight: OPER7: Cannot read the registry"
                   : "PROC:Rollback: OPER6 failed: ERegistryException",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    UnitUpdate().LayOut(s);
    c.spoil(s);
    const auto files = Files(s);
    const std::string registry = Registry(s);

    std::vector<std::string> wrapper;
    if (c.storeFails && !UnderWine()) {
      if (std::string why = StraceUnavailable(); !why.empty()) {
        std::cout << "[ skipped  ] " << c.name << ": " << why << "\n";
        continue;
      }
      // The store is written under its lock, which only a write takes.
      wrapper = {"strace",
                 "-o",
                 s.Path("trace.txt"),
                 "-P",
                 s.Path("registry/HKEY_CURRENT_USER.reg"),
                 "-e",
                 "trace=flock",
                 "--inject=flock:error=EIO"};
    }
    Scenario::Result r =
        s.RunThrough(wrapper, {"-s", "-x"},
                     wrapper.empty() ? std::map<std::string, std::string>{} : kTracedEnvironment);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("upd: EUpdateFailed: "), std::string::npos) << r.stderrText;
    EXPECT_TRUE(Logged(s, c.logged)) << c.logged;
    // Where no box could be shown, the failure ends log.dat too.
    if (r.boxes == 0) {
      EXPECT_EQ(s.LogLines().back().rfind("upd: EUpdateFailed: ", 0), 0u) << s.LogLines().back();
    }
    EXPECT_EQ(Files(s), files);
    EXPECT_EQ(Registry(s), registry);
    EXPECT_FALSE(s.Exists("app/update/update.journal"));
  }
}

// Without the section the same script does what it always did: the same
// lines for the operations and the same end, a failure passed over.
TEST(ScenarioAtomic, TheSameScriptWithoutTheSectionRunsAsAlways) {
  Scenario plain, unit;
  UnitUpdate{false}.LayOut(plain);
  UnitUpdate{true}.LayOut(unit);
  EXPECT_EQ(plain.Run({"-s", "-x"}).exitCode, 0);
  EXPECT_EQ(unit.Run({"-s", "-x"}).exitCode, 0);
  std::vector<std::string> unitLines;
  for (const std::string& line : unit.LogLines())
    if (!line.starts_with("PROC:Preflight") && !line.starts_with("----:Preflight") &&
        !line.starts_with("PROC:Commit") && !line.starts_with("----:Commit"))
      unitLines.push_back(line);
  // The lines name each scenario's own folders and times.
  const std::regex digits("[0-9]");
  auto masked = [&](const Scenario& s, std::vector<std::string> lines) {
    for (std::string& line : lines) {
      for (const std::string& root : {s.Expand("{ROOT}"), s.Expand("{ROOTUP}")})
        line = ReplaceAll(line, root, "/");
      line = ReplaceAll(line, UnitUpdate::Key(s), "KEY");
      line = std::regex_replace(line, digits, "#");
    }
    return lines;
  };
  EXPECT_EQ(masked(unit, unitLines), masked(plain, plain.LogLines()));
  EXPECT_EQ(NotAllNew(plain), "");

  // A move that fails is passed over: the rest is applied.
  Scenario failing;
  UnitUpdate{false}.LayOut(failing);
  BlockBackups(failing);
  EXPECT_EQ(failing.Run({"-s", "-x"}).exitCode, 0);
  EXPECT_EQ(failing.Read("app/shop"), "NEW SHOP");
  EXPECT_EQ(failing.Read("app/lib.so"), "OLD LIB");
  EXPECT_FALSE(failing.Exists("app/update/update.journal"));
}

// A journal that a run left is dealt with before the script is read, with or
// without the section: a run not committed is rolled back, a committed one
// finished.
TEST(ScenarioAtomic, TheNextRunFinishesWhatAKilledRunLeft) {
  Scenario s;
  s.Write("app/shop", "NEW SHOP");  // moved into place by the run that died
  s.Write("app/_shop", "OLD SHOP");
  s.Write("app/update/UPDATE.INI", "");
  const std::string journal = "upd journal 1\nscript\tx\ncopy\t" +
                              s.Expand("{APP}shop\t{APP}_shop\t{TOOLUP}shop") + "\texisted\nend\n";
  s.Write("app/update/update.journal", journal);
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/shop"), "OLD SHOP");
  EXPECT_EQ(s.Read("app/update/shop"), "NEW SHOP");
  EXPECT_FALSE(s.Exists("app/_shop"));
  EXPECT_FALSE(s.Exists("app/update/update.journal"));
  EXPECT_TRUE(Logged(s, "----:Rollback: File restored:{APP}shop"));

  // Committed: the backups go, the new files stay.
  s.Write("app/shop", "NEW SHOP");
  s.Write("app/_shop", "OLD SHOP");
  fs::remove(s.Path("app/update/shop"));
  s.Write("app/update/update.journal", journal + "committed\n");
  r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/shop"), "NEW SHOP");
  EXPECT_FALSE(s.Exists("app/_shop"));
  EXPECT_FALSE(s.Exists("app/update/update.journal"));

  // A journal cut short while it was written: nothing was changed, it goes.
  s.Write("app/update/update.journal", "upd journal 1\nscript\tx\nfol");
  r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_FALSE(s.Exists("app/update/update.journal"));

  // A journal that cannot be read stops the run before anything is done.
  s.Write("app/update/update.journal", "upd journal 1\nscript\tx\nmove\ta\nend\n");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=INI\nFILE=a.ini\nSECTION=A\nPARAM=B\nVALUE=C\n");
  r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("cannot be read"), std::string::npos) << r.stderrText;
  EXPECT_FALSE(s.Exists("app/a.ini"));
  EXPECT_TRUE(s.Exists("app/update/update.journal"));
}

}  // namespace

namespace {

// A run that finds another one at work in its tool folder waits for it,
// rather than take the other's journal for one a kill left.
// A second run waits for the first, also from another network namespace
// (a container of its own), where a lock by name would not be seen.
TEST(ScenarioAtomic, ASecondRunWaitsForTheFirst) {
  if (UnderWine()) GTEST_SKIP() << "the lock is held here by a Linux process";
  for (const std::vector<std::string>& wrapper :
       {std::vector<std::string>{}, std::vector<std::string>{"unshare", "-n"}}) {
    SCOPED_TRACE(wrapper.empty() ? "the same namespaces" : "a network namespace of its own");
    if (!wrapper.empty() &&
        RunCommand({"unshare", "-n", "true"}, CurrentEnvironment(), std::chrono::seconds(10))
                .exitCode != 0) {
      std::cout << "[ skipped  ] no network namespace can be made here\n";
      continue;
    }
    Scenario s;
    UnitUpdate().LayOut(s);
    std::optional<platform::RunLock> first;
    first.emplace();
    std::string error;
    ASSERT_TRUE(first->Acquire(s.Path("app/update/upd.lock"), std::chrono::milliseconds(0), &error))
        << error;
    Scenario::Result r;
    std::thread second([&] { r = s.RunThrough(wrapper, {"-s", "-x"}); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(s.Read("app/shop"), "OLD SHOP");  // held up, not at work
    EXPECT_FALSE(s.Exists("app/update/log.dat"));
    first.reset();  // the first run ends: the second goes on
    second.join();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(NotAllNew(s), "");
  }
}

}  // namespace
