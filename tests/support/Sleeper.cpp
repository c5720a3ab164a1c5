/*
 * Keeps a real process running from a chosen path so that a test can see whether the tool ends it.
 * The constructor returns once the process shows up under that path or a time limit passes.
 * WasKilled and StillRunning both reap an ended process and record that in ended_.
 */
#include "support/Sleeper.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/Command.h"
#include "support/TempDir.h"
#include "support/Wine.h"

namespace {

std::string SleepBinary() {
  for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"})
    if (access(candidate, X_OK) == 0) return candidate;
  return "sleep";
}

}  // namespace

Sleeper::Sleeper(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (UnderWine()) {
    StartUnderWine(path);
    return;
  }
  if (!PathExists(path)) std::filesystem::copy_file(SleepBinary(), path);
  pid_ = fork();
  if (pid_ == 0) {
    execl(path.c_str(), path.c_str(), "300", static_cast<char*>(nullptr));
    // Leaves the forked child at once if exec failed, without running the test program's exit
    // handlers.
    _exit(127);
  }
  // Until exec has happened the image is still the test's own.
  const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
  std::error_code ignored;
  // A link that cannot be read gives an empty path and the wait goes on, for at most 500 times 2
  // ms, one second.
  for (int i = 0; i < 500 && std::filesystem::read_symlink(exe, ignored) != path; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The Windows program notes in a file once it runs, which is when the tool
// can find it among the session's processes.
void Sleeper::StartUnderWine(const std::string& path) {
  if (!PathExists(path)) std::filesystem::copy_file(UPD_WINE_TESTAPP, path);
  const std::string ready = ready_ / "ready";
  pid_ = StartCommand({"/usr/lib/wine/wine64", path, "sleep", "300", WinePath(ready)},
                      WineSession::Get().Env());
  // Waits up to 30 seconds, but stops early when the process has already ended.
  for (int i = 0; i < 3000 && !PathExists(ready) && StillRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Sleeper::~Sleeper() {
  // Once reaped, the process number may belong to another process, so it must not be signalled
  // again.
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Sleeper::WasKilled() {
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      return UnderWine() || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Sleeper::StillRunning() {
  // Zero means still running; the process number means it was reaped just now, and an error also
  // counts as ended.
  if (ended_ || waitpid(pid_, nullptr, WNOHANG) != 0) ended_ = true;
  return !ended_;
}
