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

bool SyncFile(const std::string& given, std::string* error) {
  const std::string path = ResolveCase(given);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace platform
