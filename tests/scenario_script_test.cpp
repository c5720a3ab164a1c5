/*
 * Runs the updater on one script after another, from ordinary to missing or damaged, and judges
 * each run by its exit code, its log and, for INI entries, the file's bytes. Each case has a
 * Scenario of its own, so no files or log lines carry over. The script must be in place before
 * Run, and the log is read after it. Exit code 0 is expected throughout, so what tells whether
 * operations ran is mainly how the log ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

// Parentheses matter: with braces this would be the two characters "A=", since 65 is the code of
// 'A'.
const std::string kSep(65, '=');

TEST(ScenarioScript, SilentRunLogsOpeningClosingAndOperations) {
  Scenario s;
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=COPY\nFILE=NOTHING.DLL\n[OPER2]\nTYP=REG\n[OPER3]\nTYP=INI\n");
  Scenario::Result r = s.Run({"-w", "{APP}shop", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  // Only the beginning is compared, so what the three incomplete operations log is left open. A
  // switch that was given shows as -1, one that was not as 0.
  s.ExpectLogStartsWith({"W", "{APPUP}SHOP", "S", "FModeSilent: -1",
                         "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}", "FWaitToClose: -1",
                         "FCloseApplication: SHOP", "FRunAppAfterFinish: 0", kSep,
                         "Proc:WaitForClose-Enter:{TS}", "Proc:WaitForClose-Leave:{TS}"});
}

TEST(ScenarioScript, NoArgumentsRunsTheDefaultScriptWithoutAWindow) {
  if (UnderWine())
    GTEST_SKIP() << "Windows always has a display, so no arguments means the window "
                    "(ScenarioWindow covers it)";
  Scenario s;
  s.Write("app/update/update.ini", "[OPER1]\nTYP=REG\n");
  Scenario::Result r = s.Run({});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_NE(r.stderrText.find("without a window"), std::string::npos) << r.stderrText;
  // The whole log is compared here. With no arguments to echo, it begins at FModeSilent.
  s.ExpectLog({"FModeSilent: 0", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
               "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {APP}",
               kSep, "Proc:WaitForClose-Enter:{TS}", "Proc:WaitForClose-Leave:{TS}",
               "PROC:ProcessOperationREG:"});
}

TEST(ScenarioScript, ScriptNamedOnTheCommandLineIsFoundWhateverItsCase) {
  Scenario s;
  s.Write("scripts/Other.ini", "[OPER1]\nTYP=REG\n");
  Scenario::Result r = s.Run({"-f", "{ROOT}scripts/other.ini", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "PROC:ProcessOperationREG:");
  // The three arguments take entries 0 to 2 and FModeSilent entry 3, which puts the script's path
  // at 4.
  EXPECT_EQ(log[4], s.Expand("FconfigFile: {ROOTUP}SCRIPTS/OTHER.INI"));
}

// Whatever the script holds, the run ends, with the operations it could read.
TEST(ScenarioScript, BadScriptsNeverCrashOrHang) {
  std::string binary;
  // 131 is odd, so any 256 steps in a row give every byte value once (0, 131, 6, 137...), zero
  // bytes and line ends included.
  for (int i = 0; i < 300000; ++i) binary += static_cast<char>((i * 131) % 256);
  std::string manySections;
  for (int i = 1; i <= 3000; ++i) manySections += "[OPER" + std::to_string(i) + "]\nTYP=NONE\n";
  const std::pair<const char*, std::string> scripts[] = {
      {"empty", ""},
      {"binary", binary},
      {"binaryThenSection", binary + "\n[OPER1]\nTYP=REG\n"},
      {"hugeLine", "[OPER1]\nTYP=REG\nKEY=" + std::string(5 << 20, 'k') + "\n"},
      {"manySkippedSections", manySections},
      {"onlyBrackets", "[[[[]]]]\n]\n[\n=\n==\n"},
  };
  for (const auto& [name, script] : scripts) {
    Scenario s;
    s.Write("app/update/UPDATE.INI", script);
    Scenario::Result r = s.Run({"-s", "-x"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.stderrText;
    EXPECT_FALSE(s.LogLines().empty()) << name;
  }
}

// Windows editors save a script with a byte-order mark: it runs as the same
// text without one, and an INI file in UTF-16LE gets the entry in its own
// section, in UTF-16LE, the rest of it as it was.
TEST(ScenarioScript, ScriptSavedWithAByteOrderMarkRunsEveryOperation) {
  // Latin-1 codes equal their UTF-16 units, low byte first: F3 becomes F3 00. The braces keep the
  // zero byte, which a "\0" literal would lose.
  auto utf16 = [](const std::string& latin1) {
    std::string out;
    for (char c : latin1) out += std::string{c, '\0'};
    return out;
  };
  // SECTION is "main" while the INI file has "[Main]": the entry must change Version there, not
  // start a second section.
  const std::string script =
      "[OPER1]\r\nTYP=INI\r\nFILE=shop.ini\r\nSECTION=main\r\nPARAM=Version\r\n"
      "VALUE=2.0-\xF3\r\n[OPER2]\r\nTYP=REG\r\n";
  const std::pair<const char*, std::string> encodings[] = {
      {"UTF-8", "\xEF\xBB\xBF" + std::string(script).replace(script.find('\xF3'), 1, "\xC3\xB3")},
      {"UTF-16LE", "\xFF\xFE" + utf16(script)},
  };
  const std::string iniBefore = "\xFF\xFE" + utf16("[Main]\r\nVersion=1.0\r\nName=Sh\xF3p\r\n");
  const std::string iniAfter = "\xFF\xFE" + utf16("[Main]\r\nVersion=2.0-\xF3\r\nName=Sh\xF3p\r\n");
  for (const auto& [name, bytes] : encodings) {
    Scenario s;
    s.Write("app/update/UPDATE.INI", bytes);
    s.Write("app/shop.ini", iniBefore);
    Scenario::Result r = s.Run({"-s", "-x"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.stderrText;
    std::vector<std::string> log = s.LogLines();
    ASSERT_GE(log.size(), 3u) << name;
    EXPECT_EQ(log[log.size() - 2], "----:ProcessOperationINI: Write Sucefull") << name;
    EXPECT_EQ(log.back(), "PROC:ProcessOperationREG:") << name;
    EXPECT_EQ(s.Read("app/shop.ini"), iniAfter) << name;
  }
}

TEST(ScenarioScript, MissingScriptRunsNoOperation) {
  Scenario s;
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  // A timestamp follows the colon, so only the start is compared. An operation's line would come
  // after this one.
  EXPECT_EQ(log.back().rfind("Proc:WaitForClose-Leave:", 0), 0u) << log.back();
}

// A script that is no regular file reads as empty, without waiting on it.
TEST(ScenarioScript, PipeInTheScriptsPlaceRunsNoOperation) {
  Scenario s;
  // The pipe has no writer, so a plain blocking open for reading would hang the run.
  ASSERT_EQ(mkfifo(s.Path("app/update/UPDATE.INI").c_str(), 0600), 0);
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("Proc:WaitForClose-Leave:", 0), 0u) << log.back();
}

}  // namespace
