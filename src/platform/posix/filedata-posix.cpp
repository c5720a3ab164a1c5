#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fd.h"
#include "io.h"
#include "platform/files.h"
#include "resolve.h"

namespace platform {

namespace {

bool Sync(const std::string& given, int (*sync)(int), std::string* error) {
  const std::string path = ResolveCase(given);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() || sync(fd.get()) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool SyncFile(const std::string& path, std::string* error) {
  return Sync(path, ::fsync, error);
}

// The file's times need not reach the disk for its bytes to be read back.
bool SyncFileData(const std::string& path, std::string* error) {
  return Sync(path, ::fdatasync, error);
}

}  // namespace platform
