/*
 * Reads regular files, either whole into a string with an upper limit on the size or block by
 * block through a callback. Both ways return false on failure and test what was opened rather than
 * what the name led to earlier.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "fd.h"
#include "io.h"
#include "platform/files.h"
#include "resolve.h"

namespace platform {

bool ReadWholeFile(const std::string& given, std::string* bytes, std::string* error, size_t limit) {
  // Not blocking, and checked once open: a pipe in the file's place must
  // not hang the reading.
  UniqueFd fd(::open(ResolveCase(given).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  // Tested before *bytes is cleared, so a file that is too large leaves the caller's string as it
  // was; exactly limit bytes still passes.
  if (static_cast<uint64_t>(st.st_size) > limit) {
    *error = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  bytes->clear();
  if (!ReadAll(fd.get(), st, bytes, limit)) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool ReadFileBlocks(const std::string& path,
                    const std::function<bool(std::string_view)>& block, std::string* error) {
  struct stat st;
  const UniqueFd fd(OpenRegularFile(path, &st, error));
  return fd.valid() && ForEachBlock(fd.get(), block, error);
}

}  // namespace platform
