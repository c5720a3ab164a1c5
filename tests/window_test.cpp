// The main window on a real display (a virtual X server of the test's own):
// layout, live run log, activation, keys, clicks and the failure box.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "FMain.h"
#include "support/EnvGuard.h"
#include "support/RunFixture.h"
#include "support/WindowFixture.h"

namespace {

using platform::Application;
using platform::TRect;

const char* kMain = "Aktualiaztor";

// Polls for up to ten seconds.
template <typename Condition>
void WaitFor(Condition condition) {
  for (int i = 0; i < 200 && !condition(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    UPD_REQUIRE_XVFB(display);
    displayEnv.emplace("DISPLAY", display);
    std::string reason;
    ASSERT_TRUE(Application::OpenDisplay(&reason)) << reason;
  }
  // Window mode on this script.
  void Start(const std::string& script) {
    WriteFile(run.ToolDir() + "UPDATE.INI", script);
    run.Start({"-x", "-y"});
  }
  size_t OperationsRun() const {
    size_t n = 0;
    for (const std::string& line : GlobalData->FDebugInfo) n += line.rfind("PROC:", 0) == 0;
    return n;
  }
  // Waits for the shown main window to go; closes it if it does not.
  void ExpectClosedSoon() {
    WaitFor([&] { return !WindowExists(display, kMain); });
    if (const unsigned long w = FindWindow(display, kMain, 0)) {
      ADD_FAILURE() << "the window is still open";
      SendCloseRequest(display, w);
    }
  }
  void Key(const std::string& key) { RunOnDisplay(display, {"xdotool", "key", key}); }

  std::string display;
  std::optional<EnvGuard> displayEnv;
  RunFixture run;
};

bool SameRect(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

TEST_F(WindowTest, ShowsTheLayoutAndTheWholeRunLog) {
  Start(RegSection(1, "A") + RegSection(2, "B") + RegSection(3, "C"));
  TFrmMain form;
  ASSERT_EQ(form.Lines().size(), 0u);
  bool visible = false;
  TRect client, label, button, list;
  int topIndex = -1;
  form.OnActivate = [&] {
    form.FormActivate();
    visible = form.Visible();
    client = form.ClientRect();
    label = form.StatusRect();
    button = form.ButtonRect();
    list = form.ListRect();
    topIndex = form.TopIndex();
    form.Close();  // asked inside the handler: the loop ends once it has returned
  };
  Application::Run(form);

  EXPECT_TRUE(visible);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(OperationsRun(), 3u);
  EXPECT_EQ(form.Status(), "Akualizacja zakończona.");
  EXPECT_EQ(form.Lines(), GlobalData->FDebugInfo);
  // Centred on the 1024 x 768 screen, at the client size of the description.
  EXPECT_TRUE(SameRect(client, {(1024 - 441) / 2, (768 - 176) / 2, 441, 176}));
  EXPECT_TRUE(SameRect(button, {176, 136, 75, 25}));
  EXPECT_TRUE(SameRect(list, {8, 40, 417, 89}));
  // The label keeps its corner and takes the size of its caption.
  EXPECT_EQ(label.Left, 8);
  EXPECT_EQ(label.Top, 16);
  EXPECT_GT(label.Width, 100);
  EXPECT_LT(label.Left + label.Width, 441);
  EXPECT_GE(label.Height, 11);
  EXPECT_LE(label.Height, 16);
  // Far more lines than rows, and the view has stayed on the first ones.
  EXPECT_GT(form.Lines().size(), 89u / 13u);
  EXPECT_EQ(topIndex, 0);
}

// The start-up's lines, the opening ones and those of the closing of the
// application, are in the list before the window is first painted, which
// is before its first activation starts the run.
TEST_F(WindowTest, ListHoldsTheStartUpLinesWhenTheWindowFirstAppears) {
  Start(RegSection(1, "A"));
  GlobalData->WaitForClose();
  const TStringList startUp = GlobalData->FDebugInfo;
  TFrmMain form;
  TStringList atFirstActivation;
  form.OnActivate = [&] {
    if (!form.FExecuted) atFirstActivation = form.Lines();
    form.FormActivate();
    form.Close();
  };
  Application::Run(form);
  ASSERT_GE(atFirstActivation.size(), 2u);
  EXPECT_EQ(atFirstActivation, startUp);
  EXPECT_EQ(atFirstActivation.back().rfind("Proc:WaitForClose-Leave:", 0), 0u);
  EXPECT_EQ(OperationsRun(), 1u);
}

TEST_F(WindowTest, LabelFollowsItsCaption) {
  Start("");
  TFrmMain form;
  TRect longer, shorter;
  form.OnActivate = [&] {
    form.SetStatus("Operacja: OPER1-INI and a good deal more");
    longer = form.StatusRect();
    form.SetStatus("x");
    shorter = form.StatusRect();
    form.Close();
  };
  Application::Run(form);
  EXPECT_GT(longer.Width, shorter.Width);
  EXPECT_EQ(longer.Height, shorter.Height);
  EXPECT_EQ(shorter.Left, 8);
}

// Real keys and focus changes from another client, while the loop runs.
TEST_F(WindowTest, ActivatesAgainWithoutARerunIgnoresEscapeAndClosesOnEnter) {
  Start(RegSection(1, "A") + RegSection(2, "B"));
  TFrmMain form;
  std::atomic<int> activations = 0;
  std::atomic<bool> closedAtLastActivation = true;
  int clicks = 0;
  form.OnActivate = [&] {
    form.FormActivate();
    closedAtLastActivation = form.CloseRequested();
    ++activations;
  };
  auto click = form.OnButton;
  form.OnButton = [&] {
    ++clicks;
    click();
  };
  std::jthread driver([&] {
    const unsigned long w = FindWindow(display, kMain);
    EXPECT_NE(w, 0u);
    WaitFor([&] { return activations >= 1; });
    FocusWindow(display, 0);
    FocusWindow(display, w);  // keys go to the window from now on
    WaitFor([&] { return activations >= 2; });
    const int before = activations;
    Key("Escape");
    FocusWindow(display, 0);
    FocusWindow(display, w);  // queued behind Escape: a new activation
    WaitFor([&] { return activations > before; });
    Key("Return");
    ExpectClosedSoon();
  });
  Application::Run(form);
  driver.join();

  EXPECT_GE(activations, 3);
  EXPECT_FALSE(closedAtLastActivation) << "Escape closed the window";
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(OperationsRun(), 2u);
  EXPECT_EQ(form.Lines(), GlobalData->FDebugInfo);
}

// The click waits in the queue before the run starts, so the first log line
// that lets events in delivers it in the middle of the run.
TEST_F(WindowTest, ClickOnKoniecDuringTheRunEndsTheToolAfterTheLastOperation) {
  std::string script;
  for (int n = 1; n <= 5; ++n) script += RegSection(n, "V" + std::to_string(n));
  Start(script);
  TFrmMain form;
  std::string captionAtClick;
  bool visibleAfterRun = false;
  std::atomic<bool> activated = false;
  form.OnActivate = [&] {
    activated = true;
    if (!form.FExecuted) {
      const unsigned long w = FindWindow(display, kMain);
      RunOnDisplay(display, {"xdotool", "mousemove", "--window", std::to_string(w), "213", "148",
                             "click", "1"});
    }
    form.FormActivate();
    visibleAfterRun = form.Visible();
  };
  auto click = form.OnButton;
  form.OnButton = [&] {
    if (captionAtClick.empty()) captionAtClick = form.Status();
    click();
  };
  std::jthread watchdog([&] {
    WaitFor([&] { return activated.load(); });
    ExpectClosedSoon();
  });
  Application::Run(form);

  EXPECT_EQ(captionAtClick.rfind("Operacja: ", 0), 0u) << captionAtClick;
  EXPECT_TRUE(visibleAfterRun);
  EXPECT_EQ(OperationsRun(), 5u);
  EXPECT_EQ(form.Status(), "Akualizacja zakończona.");
}

TEST_F(WindowTest, FailureShowsTheBoxAndTheWindowStaysWithItsCaption) {
  std::filesystem::create_directories(run.dir / "Shop/blocked.ini");
  Start(RegSection(1, "A") + FailingIni(2) + RegSection(3, "C"));
  TFrmMain form;
  bool boxShown = false, windowStayed = false, boxGone = false;
  std::jthread driver([&] {
    const std::string title = Application::Title();
    const unsigned long box = FindWindow(display, title);
    boxShown = box != 0;
    windowStayed = WindowExists(display, kMain);
    boxGone = box != 0 && PressUntilGone(display, box, "Return");
    SendCloseRequest(display, FindWindow(display, kMain));  // the close box
    ExpectClosedSoon();
  });
  Application::Run(form);
  driver.join();

  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(windowStayed);
  EXPECT_TRUE(boxGone);
  EXPECT_EQ(form.Status(), "Operacja: OPER2-INI");
  EXPECT_EQ(OperationsRun(), 2u);
  EXPECT_EQ(form.Lines(), GlobalData->FDebugInfo);
}

}  // namespace
