/*
 * Moves bytes between descriptors and memory, and opens files and directories for that and for
 * syncing. The read and write loops take short transfers as normal and retry after EINTR. ReadAll
 * and WriteAll leave the reason of a failure in errno, while OpenRegularFile and ForEachBlock put
 * it as text in *error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "fd.h"
#include "io.h"

namespace platform {

bool ReadAll(int fd, std::string* text, size_t limit) {
  struct stat st;
  if (::fstat(fd, &st) != 0) st.st_mode = 0;
  return ReadAll(fd, st, text, limit);
}

bool ReadAll(int fd, const struct stat& st, std::string* text, size_t limit) {
  // A regular file is read into room for its size, not grown into it.
  const size_t size = static_cast<size_t>(st.st_size);
  const size_t start = text->size();
  if (S_ISREG(st.st_mode) && size <= limit) text->reserve(start + size);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    text->append(buffer, static_cast<size_t>(n));
    // Tested after appending and without the bytes *text held before: with a limit of 10, ten
    // bytes pass and an eleventh fails, leaving the excess in *text.
    if (text->size() - start > limit) {
      errno = EFBIG;
      return false;
    }
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int OpenRegularFile(const std::string& path, struct stat* st, std::string* error) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; O_NOFOLLOW refuses a link
  // only as the last part of path.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), st) != 0) {
    *error = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    *error = S_ISDIR(st->st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return -1;
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd.release();
}

bool ForEachBlock(int fd, const std::function<bool(std::string_view)>& block,
                  std::string* error) {
  // Large enough that a read costs little beside what is done with it,
  // small enough to stay in the processor's cache.
  std::vector<char> buffer(128 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // The view points into the buffer, which the next read overwrites, so the callback must copy
    // what it keeps.
    if (!block(std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The slash of "/a" is at 0, where the cut would leave nothing; "a/b/c" gives "a/b".
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectory(const std::string& directory) {
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: a failed open or sync is not reported.
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace platform
