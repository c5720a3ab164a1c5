#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/CopyRun.h"
#include "support/Sleeper.h"

namespace {

// SHUTDOWN closes the target application named on the command line, however
// it is spelled; the start-up closing is not part of these runs, so the
// application is still running when the operation begins.
struct ShutdownCase {
  const char* name;
  const char* keys;
  bool closes;
};

class CopyShutdownTest : public testing::TestWithParam<ShutdownCase> {};

TEST_P(CopyShutdownTest, ClosesTheTargetApplication) {
  const ShutdownCase& t = GetParam();
  TempDir base;
  Sleeper target(base / "Shop/Sleeper");
  CopyRun c({"-w", base / "Shop/sleeper", "-s"});
  c.Copy(std::string(t.keys) + "FILE=other.so\n");
  if (t.closes) {
    EXPECT_TRUE(target.WasKilled());
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time to die, if killed
    EXPECT_TRUE(target.StillRunning());
  }

  std::vector<std::string> expected = {"LFileName=other.so"};
  if (t.closes)
    expected.insert(expected.end(), {"ShuttingDownApp-start:", "Proc:WaitForClose-Enter:",
                                     "Proc:WaitForClose-Leave:", "ShuttingDownApp-end:"});
  expected.push_back("checking fileDate");
  ASSERT_GT(c.log.size(), 3 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string want =
        expected[i].rfind("Proc:", 0) == 0 ? expected[i] : c.Expand(expected[i]);
    EXPECT_EQ(c.log[3 + i].substr(0, want.size()), want) << "line " << 3 + i;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, CopyShutdownTest,
                         testing::Values(ShutdownCase{"Zero", "SHUTDOWN=0\n", true},
                                         ShutdownCase{"Text", "SHUTDOWN=no\n", true},
                                         ShutdownCase{"Empty", "SHUTDOWN=\n", false},
                                         ShutdownCase{"Missing", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
