// The built tool in window mode and in silent mode, with and without a
// display, driven from outside with real input as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/MountNamespace.h"
#include "support/Scenario.h"
#include "support/WindowFixture.h"

namespace {

const char* kMain = "Aktualiaztor";

class ScenarioWindow : public testing::Test {
 protected:
  void SetUp() override { UPD_REQUIRE_XVFB(display); }
  std::map<std::string, std::string> OnDisplay() const { return {{"DISPLAY", display}}; }
  size_t OperationsRun() const {
    size_t n = 0;
    for (const std::string& line : s.LogLines()) n += line.rfind("PROC:", 0) == 0;
    return n;
  }
  // Waits for a shown window to go (ten seconds at most).
  bool Gone(const std::string& title) const {
    for (int i = 0; i < 200 && WindowExists(display, title); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !WindowExists(display, title);
  }
  void Key(const std::string& key) const { RunOnDisplay(display, {"xdotool", "key", key}); }
  // Waits for the failure box, under the application's title, and presses
  // its OK button with Enter; whether it came up.
  bool DismissBox() const {
    const unsigned long box = FindWindow(display, "upd");
    if (box != 0) PressUntilGone(display, box, "Return");
    return box != 0;
  }

  std::string display;
  Scenario s;
};

TEST_F(ScenarioWindow, EnterEndsTheToolAndTheFinishRuns) {
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
          "RESTARTWINDOWS=1\n" +
              RegSection(2, "A") + RegSection(3, "B"));
  bool shown = false;
  std::jthread user([&] {
    const unsigned long w = FindWindow(display, kMain);
    shown = w != 0;
    if (shown) PressUntilGone(display, w, "Return");
  });
  const Scenario::Result r = s.Run({"-x", "-y"}, OnDisplay());
  user.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.stderrText, "");
  EXPECT_EQ(OperationsRun(), 3u);
  EXPECT_EQ(s.Read("app/shop.ini"), "[Main]\nVersion=2.0\n");
  EXPECT_TRUE(s.RestartRequested());
}

TEST_F(ScenarioWindow, FailingIniWriteShowsTheBoxAndTheToolEndsNormally) {
  std::filesystem::create_directories(s.Path("app/blocked.ini"));
  s.Write("app/update/UPDATE.INI", RegSection(1, "A") + FailingIni(2) + RegSection(3, "C"));
  bool boxShown = false, windowStayed = false, boxGone = false;
  std::jthread user([&] {
    boxShown = DismissBox();
    windowStayed = WindowExists(display, kMain);
    boxGone = Gone("upd");
    SendCloseRequest(display, FindWindow(display, kMain));  // the close box
  });
  const Scenario::Result r = s.Run({"-x", "-y"}, OnDisplay());
  user.join();
  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(windowStayed);
  EXPECT_TRUE(boxGone);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(OperationsRun(), 2u);  // OPER3 never runs
  EXPECT_EQ(s.LogLines().back(), s.Expand("----:INI:{APP}blocked.ini"));
}

// The click may come during the run or after it: every operation runs
// either way, and the tool ends.
TEST_F(ScenarioWindow, ClickOnKoniecEndsTheToolAfterEveryOperation) {
  std::string script;
  for (int n = 1; n <= 40; ++n) script += RegSection(n, "V" + std::to_string(n));
  s.Write("app/update/UPDATE.INI", script);
  // A click that lands before the window has settled on the screen is lost
  // on a busy machine; the user clicks again until the window is gone.
  std::jthread user([&] {
    const unsigned long w = FindWindow(display, kMain);
    for (int i = 0; i < 60 && w != 0 && WindowExists(display, kMain); ++i) {
      RunOnDisplay(display, {"xdotool", "mousemove", "--window", std::to_string(w), "213", "148",
                             "click", "1"});
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  const Scenario::Result r = s.Run({"-x", "-y"}, OnDisplay());
  user.join();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(OperationsRun(), 40u);
}

TEST_F(ScenarioWindow, SilentModeMakesNoWindowOnALiveDisplay) {
  s.Write("app/update/UPDATE.INI", RegSection(1, "A"));
  WindowWatch watch(display);
  const Scenario::Result r = s.Run({"-s", "-x"}, OnDisplay());
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(OperationsRun(), 1u);
  EXPECT_EQ(watch.Created(), 0);
}

TEST_F(ScenarioWindow, SilentFailureShowsTheBoxWhereADisplayIs) {
  std::filesystem::create_directories(s.Path("app/blocked.ini"));
  s.Write("app/update/UPDATE.INI", FailingIni(1));
  bool boxShown = false;
  std::jthread user([&] { boxShown = DismissBox(); });
  const Scenario::Result r = s.Run({"-s", "-x"}, OnDisplay());
  user.join();
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.stderrText, "");
  EXPECT_FALSE(WindowExists(display, kMain));
  EXPECT_EQ(s.LogLines().back(), s.Expand("----:INI:{APP}blocked.ini"));  // the box told it
}

// The window module gone (an empty tmpfs over its directory) while a display
// is there: window mode says why and runs the script as silent mode does,
// and silent mode's failure goes to standard error instead of a box.
TEST_F(ScenarioWindow, WithoutTheWindowModuleTheToolRunsAsWithoutDisplay) {
  const NamespaceRun run = InMountNamespace([&]() -> std::string {
    const std::string failure = MountTmpfs(UPD_WINDOW_MODULE_DIR, "64k");
    if (!failure.empty()) return "cannot mount: " + failure;
    std::string report;
    s.Write("app/update/UPDATE.INI", RegSection(1, "A") + RegSection(2, "B"));
    Scenario::Result r = s.Run({"-x", "-y"}, OnDisplay());
    if (r.exitCode != 0) report += "window mode ended with " + std::to_string(r.exitCode) + "; ";
    const std::string module = UPD_WINDOW_MODULE_DIR "/upd-window.so: ";
    if (r.stderrText.find("upd: no display is available (" + module) == std::string::npos ||
        r.stderrText.find("); running the update without a window\n") == std::string::npos)
      report += "window mode said: " + r.stderrText + "; ";
    if (s.LogLines().back() != "PROC:ProcessOperationREG:") report += "the script did not run; ";

    std::filesystem::create_directories(s.Path("app/blocked.ini"));
    s.Write("app/update/UPDATE.INI", FailingIni(1));
    r = s.Run({"-s", "-x"}, OnDisplay());
    if (r.exitCode != 1) report += "silent mode ended with " + std::to_string(r.exitCode) + "; ";
    if (r.stderrText.find("upd: EIniFileException: Unable to write to") == std::string::npos)
      report += "silent mode said: " + r.stderrText;
    return report;
  });
  if (!run.made || run.report.rfind("cannot mount: ", 0) == 0)
    GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << run.report;
  EXPECT_EQ(run.report, "");
}

// Without any display, on a headless machine.
struct NoDisplayCase {
  const char* name;
  bool dead;  // DISPLAY names a server that is not there; else it is empty
};

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {
 protected:
  std::string DisplayValue() const { return GetParam().dead ? dead : ""; }
  std::string Reason() const {
    return GetParam().dead ? "cannot connect to " + dead : "DISPLAY is not set";
  }
  const std::string dead = DeadDisplay();
  Scenario s;
};

TEST_P(NoDisplay, SilentModeRunsWithoutNotice) {
  s.Write("app/update/UPDATE.INI", RegSection(1, "A") + RegSection(2, "B"));
  const Scenario::Result r = s.Run({"-s", "-x"}, {{"DISPLAY", DisplayValue()}});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.stderrText, "");
  EXPECT_EQ(s.LogLines().back(), "PROC:ProcessOperationREG:");
}

TEST_P(NoDisplay, WindowModeSaysSoAndRunsTheScript) {
  s.Write("app/update/UPDATE.INI", RegSection(1, "A") + RegSection(2, "B"));
  const Scenario::Result r = s.Run({"-x", "-y"}, {{"DISPLAY", DisplayValue()}});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_NE(r.stderrText.find("no display is available (" + Reason() + ")"), std::string::npos)
      << r.stderrText;
  EXPECT_EQ(s.LogLines().back(), "PROC:ProcessOperationREG:");
}

// In either mode: standard error says why, and so does the last line of
// log.dat, which is all a deployment tool may keep of the run.
TEST_P(NoDisplay, FailureGoesToStandardErrorAndEndsTheLog) {
  std::filesystem::create_directories(s.Path("app/blocked.ini"));
  s.Write("app/update/UPDATE.INI", FailingIni(1));
  for (const char* mode : {"-s", "-y"}) {
    const Scenario::Result r = s.Run({mode, "-x"}, {{"DISPLAY", DisplayValue()}});
    EXPECT_EQ(r.exitCode, 1) << mode;
    const std::string failure = "upd: EIniFileException: Unable to write to";
    EXPECT_NE(r.stderrText.find(failure), std::string::npos) << mode << ": " << r.stderrText;
    const std::vector<std::string> log = s.LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().rfind(failure, 0), 0u) << mode << ": " << log.back();
    EXPECT_NE(r.stderrText.find(log.back() + "\n"), std::string::npos) << mode;
    EXPECT_EQ(log[log.size() - 2], s.Expand("----:INI:{APP}blocked.ini")) << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         testing::Values(NoDisplayCase{"Unset", false},
                                         NoDisplayCase{"NothingListening", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
