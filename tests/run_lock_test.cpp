#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/profile.h"
#include "platform/run-lock.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A process of its own that takes a lock and keeps it until it
// is killed with SIGKILL; with startProgram it then starts a program (sleep)
// as a run starts the application, which lives on after it.
class Holder {
 public:
  Holder(const std::string& file, bool startProgram = false) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      platform::RunLock lock;
      std::string error;
      Report report{lock.Acquire(file, 0ms, &error), -1};
      if (report.taken && startProgram) {
        report.program = fork();
        if (report.program == 0) {
          execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
          _exit(127);
        }
      }
      if (write(fds[1], &report, sizeof report) != sizeof report) _exit(1);
      for (;;) pause();
    }
    close(fds[1]);
    if (pid_ > 0 && read(fds[0], &report_, sizeof report_) != sizeof report_) report_ = {};
    close(fds[0]);
  }
  ~Holder() {
    Kill();
    if (report_.program > 0) {
      kill(report_.program, SIGKILL);
      waitpid(report_.program, nullptr, 0);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool taken() const { return report_.taken; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  struct Report {
    bool taken;
    pid_t program;
  };
  pid_t pid_ = -1;
  Report report_{};
};

TEST(RunLock, AnotherProcessWaitsUntilTheHolderIsKilled) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Tool");
  Holder holder(dir / "Tool/upd.lock");
  ASSERT_TRUE(holder.taken());
  // Only its owner may open the file, and a lock needs an open file.
  EXPECT_EQ(std::filesystem::status(dir / "Tool/upd.lock").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Held: refused once the wait has run out, by the path in any letter case.
  platform::RunLock second;
  std::string error;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(second.Acquire(dir / "TOOL/UPD.LOCK", 300ms, &error));
  EXPECT_GE(Clock::now() - start, 300ms) << "it gave up before the wait ran out";
  EXPECT_NE(error.find("UPD.LOCK"), std::string::npos) << error;

  // A holder that dies leaves its file, which the next one takes over.
  holder.Kill();
  error.clear();
  EXPECT_TRUE(second.Acquire(dir / "Tool/upd.lock", 0ms, &error)) << error;
  Holder third(dir / "Tool/upd.lock");
  EXPECT_FALSE(third.taken()) << "taken while this process holds it";
}

// A waiter takes the lock as soon as the holder lets go within its wait.
TEST(RunLock, WaiterTakesItWhenTheHolderEnds) {
  TempDir dir;
  auto holder = std::make_unique<Holder>(dir / "upd.lock");
  ASSERT_TRUE(holder->taken());
  std::thread ender([&] {
    std::this_thread::sleep_for(200ms);
    holder->Kill();
  });
  platform::RunLock lock;
  std::string error;
  EXPECT_TRUE(lock.Acquire(dir / "upd.lock", 30s, &error)) << error;
  ender.join();
}

// The program a run starts at its end does not keep the lock after the run.
TEST(RunLock, StartedProgramDoesNotInheritIt) {
  TempDir dir;
  Holder holder(dir / "upd.lock", true);
  ASSERT_TRUE(holder.taken());
  holder.Kill();
  platform::RunLock lock;
  std::string error;
  EXPECT_TRUE(lock.Acquire(dir / "upd.lock", 5s, &error)) << error;
}

// Let go, it leaves nothing behind; a waiter that took the file its holder
// removed as it let go takes the one made anew instead.
TEST(RunLock, ReleasedAndRemovedWhenItGoes) {
  TempDir dir;
  std::string error;
  {
    platform::RunLock lock;
    ASSERT_TRUE(lock.Acquire(dir / "upd.lock", 0ms, &error)) << error;
    EXPECT_FALSE(Holder(dir / "upd.lock").taken());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  for (int round = 0; round < 20; ++round) {
    auto first = std::make_unique<platform::RunLock>();
    ASSERT_TRUE(first->Acquire(dir / "upd.lock", 0ms, &error)) << error;
    std::thread ender([&] {
      std::this_thread::sleep_for(20ms);
      first.reset();
    });
    platform::RunLock second;
    EXPECT_TRUE(second.Acquire(dir / "upd.lock", 5s, &error)) << error;
    ender.join();
    EXPECT_FALSE(Holder(dir / "upd.lock").taken()) << "two holders in round " << round;
  }
}

TEST(RunLock, NoFolderNoLock) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  for (const std::string& path :
       {dir / "missing/upd.lock", dir / "file/upd.lock", dir / "folder"}) {
    platform::RunLock lock;
    std::string error;
    EXPECT_FALSE(lock.Acquire(path, 0ms, &error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFile(dir / "file"), "x");
  EXPECT_FALSE(PathExists(dir / "missing"));
}

}  // namespace

namespace {

// The run's own writes in its folder are not held up by its lock: a new INI
// file there is made under a lock of the folder.
TEST(RunLock, TheHolderStillWritesANewFileInTheFolder) {
  TempDir dir;
  platform::RunLock lock;
  std::string error;
  ASSERT_TRUE(lock.Acquire(dir / "upd.lock", 0ms, &error)) << error;
  EXPECT_TRUE(platform::WriteProfileString(dir / "new.ini", "Main", "Key", "1", &error)) << error;
}

}  // namespace
