#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/watched-start.h"
#include "resolve.h"
#include "spawn.h"

namespace platform {

// The program is the tool's child, so that its exit status can be had; it
// is never collected here while it runs. When the tool ends first, the
// system hands it to the nearest reaper (init or a subreaper), which
// collects it when it ends, as it does any orphan.
struct WatchedStart::State {
  pid_t pid = -1;
  bool ended = false;
};

WatchedStart::WatchedStart() : state_(std::make_unique<State>()) {}

WatchedStart::~WatchedStart() = default;

bool WatchedStart::Start(const std::string& path, std::string* error) {
  // A parent that ignores SIGCHLD passes that on, and the system would then
  // collect the child itself, exit status and all, before the watch sees it.
  // The program gets the default as well, as any program expects.
  ::signal(SIGCHLD, SIG_DFL);
  const int failure = SpawnInOwnSession({ResolveCase(path)}, &state_->pid);
  if (failure != 0) {
    *error = std::strerror(failure);
    state_->pid = -1;
  }
  return failure == 0;
}

namespace {

ProgramEnd Ending(int status) {
  if (WIFEXITED(status))
    return {WEXITSTATUS(status) == 0, "exit code " + std::to_string(WEXITSTATUS(status))};
  const int signal = WTERMSIG(status);
  const char* name = ::strsignal(signal);
  return {false, "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "")};
}

}  // namespace

std::optional<ProgramEnd> WatchedStart::WaitForEnd(std::chrono::milliseconds within) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + within;
  if (state_->pid < 0 || state_->ended) return ProgramEnd{false, "not started"};
  // Polled in short steps: a wait with a time limit would need SIGCHLD
  // blocked, which the program would inherit.
  constexpr auto kStep = std::chrono::milliseconds(10);
  for (;;) {
    int status = 0;
    const pid_t found = ::waitpid(state_->pid, &status, WNOHANG);
    if (found == state_->pid) {
      state_->ended = true;
      return Ending(status);
    }
    if (found < 0 && errno != EINTR) {
      state_->ended = true;
      return ProgramEnd{false, std::string("cannot be watched: ") + std::strerror(errno)};
    }
    const Clock::time_point now = Clock::now();
    if (now >= until) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(kStep, until - now));
  }
}

}  // namespace platform
