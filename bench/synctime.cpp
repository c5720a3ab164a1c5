// Linked into a benchmark only: every sync still happens, and the time spent
// in it is added up, so that a run can tell its syncing from the rest.
#include "synctime.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace {

double syncSeconds = 0;

long Timed(long number, int fd) {
  const auto start = std::chrono::steady_clock::now();
  const long result = ::syscall(number, fd);
  syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace

double SecondsSyncing() {
  return syncSeconds;
}

extern "C" int fsync(int fd) {
  return static_cast<int>(Timed(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  return static_cast<int>(Timed(SYS_fdatasync, fd));
}
