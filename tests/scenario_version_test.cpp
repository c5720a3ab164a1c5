/*
 * Runs small update scripts through the tool and checks, from the files and log left behind, how
 * the outcome of a COPY decides whether a later INI operation may write VersionUpdate.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/Scenario.h"

namespace {

// Only a failed replacement of a special application, earlier in the run,
// keeps the version entry from being written; a later success does not undo it.
TEST(ScenarioVersion, FailedSpecialReplacementHoldsBackLaterVersionEntries) {
  Scenario s;
  s.Write("app/update/other.dll", "new");
  // Nothing puts Tormexa.exe into the update folder, so OPER2 fails, while OPER3 finds its file
  // and succeeds.
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Before\nPARAM=VersionUpdate\nVALUE=1\n"
          "[OPER2]\nTYP=COPY\nFILE=Tormexa.exe\n"
          "[OPER3]\nTYP=COPY\nFILE=other.dll\n"
          "[OPER4]\nTYP=INI\nFILE=shop.ini\nSECTION=After\nPARAM=VersionUpdate\nVALUE=2\n"
          "[OPER5]\nTYP=INI\nFILE=shop.ini\nSECTION=Other\nPARAM=VERSIONUPDATE\nVALUE=3\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  // OPER4's value 2 is held back, but OPER5's 3 is written: the hold matches the parameter name by
  // exact case.
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Before]\nVersionUpdate=1\n[Other]\nVERSIONUPDATE=3\n");
  EXPECT_EQ(s.Read("app/other.dll"), "new");
  std::vector<std::string> log = s.LogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "----:ProcessOperationINI: Unable set Version (\"copy\" failed)"),
            1);
}

TEST(ScenarioVersion, SuccessfulSpecialReplacementLetsTheVersionBeWritten) {
  Scenario s;
  // The upper-case source must still be found for the script's lower-case FILE, or the copy would
  // fail and hold back VersionUpdate.
  s.Write("app/update/BRISKULA.EXE", "new");
  s.Write("app/briskula.exe", "old");
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=COPY\nFILE=briskula.exe\n"
          "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/briskula.exe"), "new");
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nVersionUpdate=2\n");
}

}  // namespace
