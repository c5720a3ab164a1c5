// Linked into a benchmark build of upd only, beside synctime.cpp: as the
// program ends, the seconds it spent syncing are appended as a line to the
// file that UPD_BENCH_SYNC_LOG names, so that its caller can tell them from
// the rest of the run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "synctime.h"

namespace {

struct ReportAtExit {
  ~ReportAtExit() {
    const char* log = std::getenv("UPD_BENCH_SYNC_LOG");
    if (log == nullptr) return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%.9f\n", SecondsSyncing());
    if (n > 0) (void)::write(fd, line, static_cast<size_t>(n));
    ::close(fd);
  }
} reportAtExit;

}  // namespace
