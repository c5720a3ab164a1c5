#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fd.h"
#include "platform/files.h"
#include "resolve.h"

namespace platform {

namespace {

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

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool SaveFileAtomically(const std::string& given, std::string_view bytes, std::string* error) {
  std::string path = ResolveCase(given);
  std::string temp = path + ".tmpXXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  auto fail = [&](bool removeTemp) {
    *error = std::strerror(errno);
    if (removeTemp) ::unlink(temp.c_str());
    return false;
  };
  if (!fd.valid()) return fail(false);

  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  mode_t mode = replacing ? (old.st_mode & 07777) : NewFileMode();
  // The owner stays too where we may set it: run as root, the tool must not
  // take the application's own files away from their user. Without that
  // right the new file is simply ours.
  if (replacing && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) errno = 0;
  if (::fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
    return fail(true);
  if (::close(fd.release()) != 0) return fail(true);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(true);

  UniqueFd dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return true;
}

}  // namespace platform
