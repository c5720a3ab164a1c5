#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

// A target application that only records that it was started: under Wine
// the tests' Windows program, which writes where the scenario tells it.
void WriteRecorderApp(const Scenario& s, const std::string& relative) {
  if (UnderWine()) {
    std::filesystem::copy_file(UPD_WINE_TESTAPP, s.Path(relative));
    return;
  }
  s.Write(relative, "#!/bin/sh\necho started >> \"" + s.Path("started.log") + "\"\n");
  chmod(s.Path(relative).c_str(), 0755);
}

// The start is not awaited by the tool; a Windows process under Wine takes
// a few seconds to come up.
bool AppStarted(const Scenario& s) {
  const auto step = std::chrono::milliseconds(UnderWine() ? 40 : 10);
  for (int i = 0; i < 200 && !s.Exists("started.log"); ++i) std::this_thread::sleep_for(step);
  return s.Exists("started.log");
}

TEST(ScenarioFinish, StartsTheApplicationFromTheToolsParentDirectory) {
  Scenario s;
  WriteRecorderApp(s, "app/shop");
  // -w names another directory; the start still uses the tool's parent.
  Scenario::Result r = s.Run({"-w", "{ROOT}elsewhere{/}shop", "-s", "-d"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(AppStarted(s));
  EXPECT_FALSE(s.Exists("restart.log"));
}

TEST(ScenarioFinish, RestartTakesPrecedenceOverTheStart) {
  Scenario s;
  WriteRecorderApp(s, "app/shop");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=INI\nRESTARTWINDOWS=1\n");
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s", "-d"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(s.RestartRequested());
  EXPECT_FALSE(s.Exists("started.log"));
}

TEST(ScenarioFinish, NothingStartedWithoutAnApplicationName) {
  Scenario s;
  WriteRecorderApp(s, "app/shop");
  Scenario::Result r = s.Run({"-s", "-d"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_FALSE(AppStarted(s));
  EXPECT_FALSE(s.Exists("restart.log"));
}

TEST(ScenarioFinish, LogOfThePreviousRunIsReplaced) {
  Scenario s;
  s.Write("app/update/log.dat", std::string(10000, 'x'));
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::string text = s.Read("app/update/log.dat");
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_EQ(text.substr(0, 5), "S\r\nX\r");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.substr(text.size() - 4, 2), "\r\n");
}

TEST(ScenarioFinish, UnwritableLogIsReportedAndTheStartStillHappens) {
  Scenario s;
  WriteRecorderApp(s, "app/shop");
  std::filesystem::create_directories(s.Path("app/update/log.dat"));
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s", "-d"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("log.dat"), std::string::npos) << r.stderrText;
  EXPECT_TRUE(AppStarted(s));
  EXPECT_TRUE(std::filesystem::is_directory(s.Path("app/update/log.dat")));
}

// A run cut short (killed, or the power cut) between the making of a
// temporary file and its move into place leaves it behind; the next run that
// writes the same kind of file removes it: log.dat's in the tool folder and
// an INI file's beside it. The Windows program names its temporary files as
// the system does (upd, hexadecimal digits, .tmp), the Linux one after the
// file they replace.
TEST(ScenarioFinish, LeftoverTemporaryFilesOfACutRunAreRemoved) {
  Scenario s;
  const std::vector<std::string> leftovers =
      UnderWine() ? std::vector<std::string>{"app/update/upd1A2B.tmp", "app/updF.tmp"}
                  : std::vector<std::string>{"app/update/log.dat.tmpAb12Cd",
                                             "app/shop.ini.tmpXy34Zw"};
  for (const std::string& path : leftovers) s.Write(path, "half");
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nVersion=2.0\n");
  for (const std::string& path : leftovers) EXPECT_FALSE(s.Exists(path)) << path;
}

}  // namespace
