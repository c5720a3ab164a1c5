#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

const char* kCaption = "Aktualiaztor";

// The shown dialog, waited for up to 60 seconds; empty when it never came.
std::string WaitForDialog() {
  for (int i = 0; i < 600; ++i) {
    std::vector<std::string> windows = WineSession::Get().FindWindows(kCaption);
    if (!windows.empty()) return windows.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

// Lets the run fill the dialog, takes a picture of it when
// UPD_WINE_SCREENSHOT names a file for one (ImageMagick's import; for the
// README), then presses Enter.
void PictureAndClose(const std::string& window) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (const char* picture = std::getenv("UPD_WINE_SCREENSHOT"); picture && *picture) {
    CommandResult shot = WineSession::Get().RunX({"import", "-window", window, picture});
    EXPECT_EQ(shot.exitCode, 0) << shot.err;
  }
  WineSession::Get().RunX({"xdotool", "windowfocus", window, "key", "Return"});
}

// Starts a run in window mode whose script writes the entry into shop.ini,
// then a REG operation; the run ends when the dialog is closed.
std::future<Scenario::Result> StartWithWindow(const Scenario& s, const std::string& param) {
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=" + param +
                                       "\nVALUE=2.0\n[OPER2]\nTYP=REG\n");
  return std::async(std::launch::async, [&s] { return s.Run({"-w", "{APP}shop.exe", "-x"}); });
}

class ScenarioWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << "the dialog of the Windows program, under Wine and Xvfb";
  }
};

TEST_F(ScenarioWindow, DialogShowsTheRunAndClosesOnEnter) {
  Scenario s;
  s.Write("app/shop.ini", "[Main]\r\nVersion=1.0\r\n");
  std::future<Scenario::Result> run = StartWithWindow(s, "VersionUpdate");
  const std::string window = WaitForDialog();
  ASSERT_FALSE(window.empty()) << "no dialog came up";
  PictureAndClose(window);
  Scenario::Result r = run.get();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.boxes, 0);
  std::vector<std::string> log = s.LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[3], "FModeSilent: 0");
  EXPECT_EQ(log.back(), "PROC:ProcessOperationREG:");
  EXPECT_EQ(s.Read("app/shop.ini"), "[Main]\r\nVersion=1.0\r\nVersionUpdate=2.0\r\n");
}

// A failing INI write in window mode: the failure box comes up (the harness
// reads and dismisses it), the dialog stays open until Enter, and the tool
// ends normally with the run log up to the failure.
TEST_F(ScenarioWindow, FailureBoxLeavesTheDialogOpen) {
  Scenario s;
  std::filesystem::create_directories(s.Path("app/shop.ini"));
  std::future<Scenario::Result> run = StartWithWindow(s, "Version");
  const std::string window = WaitForDialog();
  ASSERT_FALSE(window.empty()) << "no dialog came up";
  // The box is dismissed by the run's own watch; the dialog outlives it.
  for (int i = 0; i < 300 && !s.Exists("app/update/log.dat"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (i == 50) {
      EXPECT_FALSE(WineSession::Get().FindWindows(kCaption).empty()) << "the dialog went away";
      WineSession::Get().RunX({"xdotool", "windowfocus", window, "key", "Return"});
    }
  }
  Scenario::Result r = run.get();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.boxes, 1);
  EXPECT_NE(r.stderrText.find(s.Expand("upd: Unable to write to {APPUP}shop.ini")),
            std::string::npos)
      << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), s.Expand("----:INI:{APPUP}shop.ini"));
}

// A window station that nobody sees, as services and the system account
// have: no box and no window wait there for a person. Window mode runs as
// silent mode; a failure goes to standard error and ends log.dat, exit 1.
TEST_F(ScenarioWindow, InvisibleWindowStationShowsNothingAndWaitsForNobody) {
  const struct {
    const char* mode;
    bool failing;
  } cases[] = {{"-s", true}, {"-y", true}, {"-y", false}};
  for (const auto& c : cases) {
    Scenario s;
    if (c.failing) std::filesystem::create_directories(s.Path("app/shop.ini"));
    s.Write("app/update/UPDATE.INI",
            "[OPER1]\nTYP=REG\n[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=V\nVALUE=2\n");
    const std::string where = std::string(c.mode) + (c.failing ? " failing" : "");
    Scenario::Result r =
        s.RunThrough({"/usr/lib/wine/wine64", UPD_WINE_TESTAPP, "invisible"}, {c.mode, "-x"});
    EXPECT_EQ(r.boxes, 0) << where;
    EXPECT_EQ(r.exitCode, c.failing ? 1 : 0) << where << ": " << r.stderrText;
    const bool windowMode = std::string(c.mode) == "-y";
    EXPECT_EQ(r.stderrText.find("upd: no display is available (the window station is not visible)"),
              windowMode ? 0u : std::string::npos)
        << where << ": " << r.stderrText;
    const std::vector<std::string> log = s.LogLines();
    ASSERT_GE(log.size(), 2u) << where;
    if (!c.failing) {
      EXPECT_EQ(log.back(), "----:ProcessOperationINI: Write Sucefull") << where;
      continue;
    }
    const std::string failure = "upd: EIniFileException: Unable to write to";
    EXPECT_EQ(log.back().rfind(failure, 0), 0u) << where << ": " << log.back();
    EXPECT_NE(r.stderrText.find(log.back()), std::string::npos) << where << ": " << r.stderrText;
    EXPECT_EQ(log[log.size() - 2], s.Expand("----:INI:{APP}shop.ini")) << where;
  }
}

// A DLL beside upd.exe (which may lie in the update folder that someone else
// filled) is never loaded in place of the system's: the window's theme
// library, which the system loads by name once the dialog is up, comes from
// the system folder although Wine is told to prefer one beside the program.
// The same run of a program that does not restrict the search loads it.
TEST_F(ScenarioWindow, ALibraryBesideTheProgramIsNotLoaded) {
  Scenario s;
  std::filesystem::copy_file(UPD_WINE_MARKER_DLL, s.Path("app/update/uxtheme.dll"));
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=V\nVALUE=1\n");
  std::future<Scenario::Result> run = std::async(std::launch::async, [&s] {
    return s.Run({"-w", "{APP}shop.exe", "-x"},
                 {{"WINEDLLOVERRIDES", "mscoree,mshtml=;uxtheme=n,b"},
                  {"UPD_TEST_DLL_MARK", WinePath(s.Path("mark.txt"))}});
  });
  const std::string window = WaitForDialog();
  ASSERT_FALSE(window.empty()) << "no dialog came up";
  PictureAndClose(window);
  EXPECT_EQ(run.get().exitCode, 0);
  EXPECT_FALSE(s.Exists("mark.txt")) << "the DLL beside upd.exe was loaded";
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nV=1\n");
}

}  // namespace
