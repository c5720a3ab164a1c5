#include "file-lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "io.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A replace wakes no waiter, and each waiter that sees its file gone starts
// over on the new one; this many rounds mean the name never holds still.
constexpr int kMaxRounds = 1000;

bool Fail(std::string* error, const std::string& what) {
  *error = what + ": " + std::strerror(errno);
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the exclusive flock of fd, trying until the deadline without ever
// blocking, since a blocking flock cannot give up; short sleeps between
// tries, growing while the lock stays taken. False with errno EWOULDBLOCK
// when it is still held by then, or the errno of a failure.
bool LockBefore(int fd, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return false;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace

bool LockForUpdate(const std::string& path, LockMissing missing, LockedFile* file,
                   std::string* error) {
  const Clock::time_point deadline = Clock::now() + kLockWait;
  auto lock = [&](int fd) {
    if (LockBefore(fd, deadline)) return true;
    if (errno != EWOULDBLOCK) return Fail(error, "cannot lock " + path);
    *error =
        path + " stayed locked by another process for " + std::to_string(kLockWait.count()) + " s";
    errno = EWOULDBLOCK;
    return false;
  };
  const bool create = missing == LockMissing::kCreate;
  for (int round = 0; round < kMaxRounds; ++round) {
    // Without blocking: opening a pipe for reading would wait for a writer.
    file->fd.reset(OpenToLock(path, create));
    struct stat now;
    if (!file->fd.valid()) {
      if (errno != ENOENT || create) return Fail(error, "cannot open " + path);
      const std::string folder = DirectoryOf(path);
      file->fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!file->fd.valid()) return Fail(error, "cannot open " + folder);
      if (!lock(file->fd.get())) return false;
      if (::stat(path.c_str(), &now) == 0) continue;  // made meanwhile: its own lock is wanted
      if (errno != ENOENT) return Fail(error, "cannot examine " + path);
      file->st = {};
      return true;
    }
    if (::fstat(file->fd.get(), &file->st) != 0) return Fail(error, "cannot examine " + path);
    if (!S_ISREG(file->st.st_mode)) {
      *error = path + " is no regular file";
      errno = EINVAL;
      return false;
    }
    if (!lock(file->fd.get())) return false;
    if (::stat(path.c_str(), &now) == 0 && SameFile(now, file->st)) {
      // Its state once more: a change made in place before the lock was
      // taken must be read whole.
      return ::fstat(file->fd.get(), &file->st) == 0 || Fail(error, "cannot examine " + path);
    }
  }
  *error = path + " kept changing while waiting for its lock";
  errno = EBUSY;
  return false;
}

}  // namespace platform
