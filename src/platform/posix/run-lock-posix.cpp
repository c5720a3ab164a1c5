#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "fd.h"
#include "file-lock.h"
#include "platform/run-lock.h"
#include "resolve.h"

// The flock of the folder's own descriptor: nothing is made in the folder,
// and the system lets go of it when the last descriptor closes, which a
// killed run's exit does. The descriptor is closed on exec, so that a
// program the run starts (-d) never inherits the lock and keeps it.
namespace platform {

struct RunLock::State {
  UniqueFd folder;
};

RunLock::RunLock() = default;
RunLock::~RunLock() = default;

bool RunLock::Acquire(const std::string& folder, std::chrono::milliseconds wait,
                      std::string* error) {
  state_.reset();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string path = ResolveCase(folder);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = "cannot open " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!LockBefore(fd.get(), deadline)) {
    if (errno == EWOULDBLOCK)
      *error = folder + " stayed locked by another run for " + std::to_string(wait.count()) + " ms";
    else
      *error = "cannot lock " + folder + ": " + std::strerror(errno);
    return false;
  }
  state_ = std::make_unique<State>(State{std::move(fd)});
  return true;
}

}  // namespace platform
