#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/watched-start.h"
#include "support/TempDir.h"

namespace {

using std::chrono::milliseconds;

// How a watched program ends, as the watch tells it.
struct EndCase {
  const char* name;
  const char* script;
  bool ignoreChildren;  // the tool's parent left SIGCHLD ignored
  bool success;
  const char* how;  // how it ended starts so
};

class WatchedStartTest : public testing::TestWithParam<EndCase> {};

TEST_P(WatchedStartTest, TellsHowTheProgramEnded) {
  const EndCase& c = GetParam();
  TempDir dir;
  const std::string program = dir / "app";
  WriteFile(program, c.script);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  if (c.ignoreChildren) ::signal(SIGCHLD, SIG_IGN);
  platform::WatchedStart start;
  std::string error;
  ASSERT_TRUE(start.Start(program, &error)) << error;
  const std::optional<platform::ProgramEnd> end = start.WaitForEnd(milliseconds(10000));
  ::signal(SIGCHLD, SIG_DFL);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->success, c.success);
  EXPECT_TRUE(end->how.starts_with(c.how)) << end->how;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WatchedStartTest,
    testing::Values(EndCase{"ExitCode", "#!/bin/sh\nexit 3\n", false, false, "exit code 3"},
                    EndCase{"ExitZero", "#!/bin/sh\nexit 0\n", false, true, "exit code 0"},
                    EndCase{"Signal", "#!/bin/sh\nkill -SEGV $$\n", false, false, "signal 11 ("},
                    // The system would collect such a child itself, exit
                    // status and all.
                    EndCase{"ParentIgnoresChildren", "#!/bin/sh\nexit 3\n", true, false,
                            "exit code 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that still runs when the wait is over is left running; one that
// cannot be started says why.
TEST(WatchedStart, LeavesARunningProgramAndTellsWhyOneDidNotStart) {
  TempDir dir;
  const std::string program = dir / "app";
  WriteFile(program, "#!/bin/sh\necho $$ > \"" + (dir / "pid") + "\"\nexec sleep 30\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  pid_t pid = -1;
  {
    platform::WatchedStart start;
    std::string error;
    ASSERT_TRUE(start.Start(program, &error)) << error;
    EXPECT_FALSE(start.WaitForEnd(milliseconds(300)));
    pid = std::atoi(ReadFile(dir / "pid").c_str());
  }
  ASSERT_GT(pid, 1);
  EXPECT_EQ(::kill(pid, 0), 0) << "ended with the watch";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  platform::WatchedStart missing;
  std::string error;
  EXPECT_FALSE(missing.Start(dir / "none", &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

}  // namespace
