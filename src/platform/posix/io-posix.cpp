#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectory(const std::string& directory) {
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace platform
