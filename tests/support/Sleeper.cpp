#include "support/Sleeper.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempDir.h"

namespace {

std::string SleepBinary() {
  for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"})
    if (access(candidate, X_OK) == 0) return candidate;
  return "sleep";
}

}  // namespace

Sleeper::Sleeper(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!PathExists(path)) std::filesystem::copy_file(SleepBinary(), path);
  pid_ = fork();
  if (pid_ == 0) {
    execl(path.c_str(), path.c_str(), "300", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until exec has happened the image is still the test's own.
  const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
  std::error_code ignored;
  for (int i = 0; i < 500 && std::filesystem::read_symlink(exe, ignored) != path; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

Sleeper::~Sleeper() {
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
      return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Sleeper::StillRunning() {
  return waitpid(pid_, nullptr, WNOHANG) == 0;
}
