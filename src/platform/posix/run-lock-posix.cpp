#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "fd.h"
#include "io.h"
#include "platform/run-lock.h"
#include "resolve.h"

// An advisory lock (flock) on a file made with the mode 0600: only its owner
// (and root) may open it, and a lock needs an open file. flock lies on the
// file itself, so it holds for every process that reaches the file, in any
// network or mount namespace. The file is opened close-on-exec, so a
// program the run starts (-d) never inherits the lock. The holder removes
// the file as it lets go, so a finished run leaves nothing behind; a waiter
// that then takes the lock of the removed file sees that the name holds
// another one (or none) and opens it anew. In a folder where no file can be
// made (a read-only medium, a share the run may only read) the lock lies
// on the folder itself, which no run writes into then.
namespace platform {

namespace {

constexpr std::chrono::milliseconds kPoll{50};

// Whether the file open at fd is still the one under its name.
bool StillNamed(int fd, const std::string& path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

struct RunLock::State {
  std::string path;
  UniqueFd file;
  ~State() {  // before the lock goes with the descriptor
    if (!path.empty()) RemoveRunLockFile(path);
  }
};

RunLock::RunLock() = default;
RunLock::~RunLock() = default;

bool RunLock::Acquire(const std::string& given, std::chrono::milliseconds wait,
                      std::string* error) {
  state_.reset();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string path = ResolveCase(given);
  for (;;) {
    UniqueFd file(OpenRunLockFile(path));
    bool onFolder = false;
    if (!file.valid() && (errno == EROFS || errno == EACCES || errno == EPERM)) {
      file.reset(OpenToLock(DirectoryOf(path), false));
      onFolder = true;
    }
    struct stat st;
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
      *error = "cannot open the lock " + given + ": " +
               (errno == ELOOP ? "a symbolic link is in its place" : std::strerror(errno));
      return false;
    }
    if (!S_ISREG(st.st_mode) && !(onFolder && S_ISDIR(st.st_mode))) {
      *error = "cannot use the lock " + given + ": not a regular file";
      return false;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      if (onFolder || StillNamed(file.get(), path)) {
        state_.reset(new State{onFolder ? "" : path, std::move(file)});
        return true;
      }
      continue;  // its holder removed it as it let go
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = "cannot take the lock " + given + ": " + std::strerror(errno);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = given + " stayed locked by another run for " + std::to_string(wait.count()) + " ms";
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace platform
