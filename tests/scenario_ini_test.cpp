#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "IniFile.h"
#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

const std::string kSep(65, '=');

std::vector<std::string> OpeningLines() {
  return {"W",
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
          "Proc:WaitForClose-Leave:{TS}"};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The application directory comes upper-cased from -w; the INI files are
// found in their own spelling all the same.
TEST(ScenarioIni, WritesIntoTheApplicationsFiles) {
  Scenario s;
  s.Write("app/Shop.ini", "; shop\r\n[Main]\r\nVersion=1.0\r\n");
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2.0\n");
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/Shop.ini"), "; shop\r\n[Main]\r\nVersion=1.0\r\nVersionUpdate=2.0\r\n");
  s.ExpectLog(Concat(
      OpeningLines(),
      {"PROC:ProcessOperationINI: OPER1", "****:CheckRestart: 0",
       "----:ProcessOperationINI: LFileName=shop.ini", "----:ProcessOperationINI: LSection=Main",
       "----:ProcessOperationINI: LParam=VersionUpdate", "----:ProcessOperationINI: LValue=2.0",
       "----:INI:{APPUP}shop.ini", "----:ProcessOperationINI: Write Sucefull"}));
}

// Writes of one file keep the file each replaces for the next; the run
// leaves nothing of that behind.
TEST(ScenarioIni, RepeatedWritesOfOneFileLeaveNothingBeside) {
  Scenario s;
  s.Write("app/shop.ini", "[Main]\nVersion=1.0\n");
  std::string script;
  for (int n = 1; n <= 4; ++n)
    script += "[OPER" + std::to_string(n) + "]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Key" +
              std::to_string(n) + "\nVALUE=" + std::to_string(n) + "\n";
  s.Write("app/update/UPDATE.INI", script);
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nVersion=1.0\nKey1=1\nKey2=2\nKey3=3\nKey4=4\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(s.Path("app")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"shop.ini", "update"}));
}

// A failed write ends the run: exit code 1, the failure on stderr, log.dat up
// to the failure, and the finish (here a restart request) still happens.
TEST(ScenarioIni, FailedWriteEndsTheRun) {
  Scenario s;
  s.Write("app/first.ini", "[Main]\nVersion=1.0\n");
  std::filesystem::create_directories(s.Path("app/second.ini"));
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=first.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
          "RESTARTWINDOWS=1\n"
          "[OPER2]\nTYP=INI\nFILE=second.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
          "[OPER3]\nTYP=INI\nFILE=third.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n");
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find(s.Expand("EIniFileException: Unable to write to {APPUP}second.ini")),
            std::string::npos)
      << r.stderrText;
  EXPECT_EQ(s.ReadIni("app/first.ini"), "[Main]\nVersion=2.0\n");
  EXPECT_TRUE(std::filesystem::is_directory(s.Path("app/second.ini")));
  EXPECT_FALSE(s.Exists("app/third.ini"));
  std::vector<std::string> expected =
      Concat(OpeningLines(),
             {"PROC:ProcessOperationINI: OPER1", "****:CheckRestart: -1",
              "----:ProcessOperationINI: LFileName=first.ini",
              "----:ProcessOperationINI: LSection=Main", "----:ProcessOperationINI: LParam=Version",
              "----:ProcessOperationINI: LValue=2.0", "----:INI:{APPUP}first.ini",
              "----:ProcessOperationINI: Write Sucefull", "PROC:ProcessOperationINI: OPER2",
              "****:CheckRestart: -1", "----:ProcessOperationINI: LFileName=second.ini",
              "----:ProcessOperationINI: LSection=Main", "----:ProcessOperationINI: LParam=Version",
              "----:ProcessOperationINI: LValue=2.0", "----:INI:{APPUP}second.ini"});
  // Without a display (the Linux runs here) no box tells of the failure:
  // the log does. Under Wine the box is shown and read.
  if (!UnderWine())
    expected.push_back("upd: EIniFileException: Unable to write to {APPUP}second.ini");
  s.ExpectLog(expected);
  EXPECT_TRUE(s.RestartRequested());
}

// Where a box cannot be shown although a user's window station is there
// (no display: Wine gives no box then), the failure is not lost: it goes to
// standard error and ends log.dat, as where no box can be seen at all.
TEST(ScenarioIni, FailureNoBoxCanShowGoesToStderrAndTheLog) {
  Scenario s;
  std::filesystem::create_directories(s.Path("app/shop.ini"));
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n");
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"}, {{"DISPLAY", ""}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.boxes, 0) << r.stderrText;
  const std::string reason = s.Expand("upd: EIniFileException: Unable to write to {APPUP}shop.ini");
  EXPECT_NE(r.stderrText.find(reason), std::string::npos) << r.stderrText;
  const std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), reason);
}

// A pipe in the INI file's place is refused at once, as any file that
// cannot be written: nothing waits for a writer at its other end.
TEST(ScenarioIni, PipeInTheFilesPlaceFailsTheWrite) {
  Scenario s;
  ASSERT_EQ(mkfifo(s.Path("app/shop.ini").c_str(), 0600), 0);
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n");
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find(s.Expand("Unable to write to {APPUP}shop.ini")), std::string::npos)
      << r.stderrText;
  const std::vector<std::string> log = s.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), s.Expand("----:INI:{APPUP}shop.ini")), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "----:ProcessOperationINI: Write Sucefull"),
            log.end());
  struct stat st;
  EXPECT_TRUE(lstat(s.Path("app/shop.ini").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

std::string KeyWrites(const std::string& prefix, int count) {
  std::string script;
  for (int i = 1; i <= count; ++i)
    script += "[OPER" + std::to_string(i) +
              "]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=" + prefix + std::to_string(i) +
              "\nVALUE=" + std::to_string(i) + "\n";
  return script;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two runs writing into one file at once, the file missing at first: each
// write is made under the file's lock, so every entry of both is there and
// nothing is left beside the file.
TEST(ScenarioIni, TwoRunsAtOnceKeepEveryEntry) {
  constexpr int kKeys = 300;
  Scenario first, second;
  first.Write("app/update/UPDATE.INI", KeyWrites("A", kKeys));
  // Both name the first tree's application, so both write its shop.ini.
  second.Write("app/update/UPDATE.INI", KeyWrites("B", kKeys));
  Scenario::Result a, b;
  std::thread other([&] { b = second.Run({"-s", "-x", "-w", first.Expand("{APP}shop")}); });
  a = first.Run({"-s", "-x", "-w", first.Expand("{APP}shop")});
  other.join();
  EXPECT_EQ(a.exitCode, 0) << a.stderrText;
  EXPECT_EQ(b.exitCode, 0) << b.stderrText;
  const TIniFile ini(first.Path("app/shop.ini"));
  for (const char* prefix : {"A", "B"})
    for (int i = 1; i <= kKeys; ++i)
      ASSERT_EQ(ini.ReadString("Main", prefix + std::to_string(i), ""), std::to_string(i))
          << prefix << i << " is lost";
  EXPECT_EQ(Names(first.Path("app")), (std::vector<std::string>{"shop.ini", "update"}));
}

// A file whose lock another process keeps is waited for a few seconds, then
// the write fails as any failed write: the run ends, the file stays.
TEST(ScenarioIni, FileLockedByAnotherProcessFailsTheWriteInTime) {
  if (UnderWine()) GTEST_SKIP() << "upd.exe takes turns with other runs through a mutex, not flock";
  Scenario s;
  s.Write("app/shop.ini", "[Main]\nVersion=1.0\n");
  s.Write("app/update/UPDATE.INI", KeyWrites("K", 1));
  const int held = open(s.Path("app/shop.ini").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"});
  close(held);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find(s.Expand("Unable to write to {APPUP}shop.ini")), std::string::npos)
      << r.stderrText;
  EXPECT_NE(r.stderrText.find("shop.ini stayed locked by another process"), std::string::npos)
      << r.stderrText;
  EXPECT_EQ(s.Read("app/shop.ini"), "[Main]\nVersion=1.0\n");
  EXPECT_EQ(Names(s.Path("app")), (std::vector<std::string>{"shop.ini", "update"}));
}

// Script values that the file cannot hold as one entry stop the run and
// leave the file as it was; bytes it can hold go in as they are.
TEST(ScenarioIni, OddScriptValuesNeverDamageTheFile) {
  std::string bytes;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
  const std::string original = "[Main]\nVersion=1.0\n";
  struct Case {
    const char* name;
    std::string section, param, value;
    int exitCode;
  };
  const Case cases[] = {
      {"binaryValue", "Main", "Bytes", bytes.substr(0, 200), 0},
      {"hugeValue", "Main", "Big", std::string(100000, 'h'), 0},
      {"bracketInSection", "Ma]in", "Version", "2.0", 1},
      {"equalsInKey", "Main", "Ver=sion", "2.0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Windows profile functions end a script line at a lone CR too, so
    // the script gives the value "2", which is written.
    if (UnderWine() && std::string(c.name) == "loneCarriageReturn") continue;
    Scenario s;
    s.Write("app/shop.ini", original);
    s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=" + c.section +
                                         "\nPARAM=" + c.param + "\nVALUE=" + c.value + "\n");
    Scenario::Result r = s.Run({"-s", "-x"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.stderrText;
    const std::string text = s.ReadIni("app/shop.ini");
    if (c.exitCode != 0) {
      EXPECT_EQ(text, original);
    } else {
      const std::string stored = c.value.substr(0, 2047);  // what the script reading gives
      EXPECT_EQ(text, original + c.param + "=" + stored + "\n");
    }
  }
}

// A lone CR ends a line of the script, as the profile functions read it, so
// no value read from it holds one: "2\r0" gives the value 2 and a key 0.
TEST(ScenarioIni, LoneCarriageReturnEndsTheScriptLine) {
  Scenario s;
  s.Write("app/shop.ini", "[Main]\nVersion=1.0\n");
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2\r0\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nVersion=2\n");
}

}  // namespace
