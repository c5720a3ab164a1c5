#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/Scenario.h"

namespace {

// A copy of sleep running from a folder of the scenario, ended by the test
// when the tool leaves it alone.
class Sleeper {
 public:
  Sleeper(const Scenario& s, const std::string& relative) {
    const std::string path = s.Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!s.Exists(relative)) std::filesystem::copy_file(SleepBinary(), path);
    pid_ = fork();
    if (pid_ == 0) {
      execl(path.c_str(), path.c_str(), "300", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until exec has happened the image is still the test's own.
    std::error_code ignored;
    for (int i = 0; i < 500 && std::filesystem::read_symlink(ProcExe(), ignored) != path; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~Sleeper() {
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  /// True when the process ended by SIGKILL within a few seconds.
  bool WasKilled() {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool StillRunning() { return waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  static std::string SleepBinary() {
    for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"})
      if (access(candidate, X_OK) == 0) return candidate;
    return "sleep";
  }
  std::string ProcExe() const {
    return "/proc/" + std::to_string(pid_) + "/exe";
  }

  pid_t pid_ = -1;
  bool ended_ = false;
};

TEST(ScenarioProcess, ClosesTheTargetByItsFullPathOnly) {
  Scenario s;
  Sleeper target(s, "app/Sleeper");
  Sleeper sameNameElsewhere(s, "other/Sleeper");
  Scenario::Result r = s.Run({"-w", "{APP}sleeper", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(target.WasKilled());
  EXPECT_TRUE(sameNameElsewhere.StillRunning());
  s.ExpectLogStartsWith({"W", "{APPUP}SLEEPER", "S"});
}

TEST(ScenarioProcess, EveryRunningInstanceIsClosed) {
  Scenario s;
  Sleeper first(s, "app/sleeper");
  Sleeper second(s, "app/sleeper");
  Scenario::Result r = s.Run({"-z", "{APP}sleeper", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(first.WasKilled());
  EXPECT_TRUE(second.WasKilled());
}

TEST(ScenarioProcess, NoApplicationNameClosesNothing) {
  Scenario s;
  Sleeper bystander(s, "app/sleeper");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(bystander.StillRunning());
}

TEST(ScenarioProcess, TheToolNeverClosesItself) {
  Scenario s;
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=REG\n");
  Scenario::Result r = s.Run({"-w", "{TOOL}upd", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<std::string> log = s.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "PROC:ProcessOperationREG:");
}

}  // namespace
