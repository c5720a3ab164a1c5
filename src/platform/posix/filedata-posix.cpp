#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fd.h"
#include "io.h"
#include "platform/files.h"
#include "resolve.h"

namespace platform {

namespace {

bool Sync(const std::string& given, int (*sync)(int), std::string* error, int flags = 0) {
  const std::string path = ResolveCase(given);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags));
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

// A FUSE file system's server is not told of a syncfs by every kernel and
// library (it is, from Linux 5.15 with a server that asks for it): there it
// proves nothing, and each file is synced on its own instead.
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

bool SyncFileSystem(const std::string& folder, std::string* error) {
  UniqueFd dir(::open(ResolveCase(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct statfs fs;
  if (!dir.valid() || ::fstatfs(dir.get(), &fs) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (fs.f_type == kFuseMagic) {
    *error = "a FUSE file system, whose server may not hear of a syncfs";
    return false;
  }
  if (::syncfs(dir.get()) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool SyncFolder(const std::string& folder, std::string* error) {
  return Sync(folder, ::fsync, error, O_DIRECTORY);
}

}  // namespace platform
