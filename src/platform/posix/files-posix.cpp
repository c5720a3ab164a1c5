/*
 * Replaces a file through a temporary one in the same folder, and removes files. The bytes are
 * synced before the rename, so the name holds the old content or all of the new. A failed save
 * leaves the old file.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fd.h"
#include "io.h"
#include "platform/files.h"
#include "resolve.h"

namespace platform {

namespace {

mode_t NewFileMode() {
  // The mask can only be read by setting it, so the whole process has none until the next line.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  // mkstemp makes its file 0600, so the mode must be set explicitly.
  mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
    return fail(true);
  if (::close(fd.release()) != 0) return fail(true);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(true);

  SyncDirectory(DirectoryOf(path));
  return true;
}

// unlink never removes a directory (EISDIR), which is what is wanted here.
bool RemoveFile(const std::string& path) {
  return ::unlink(ResolveCase(path).c_str()) == 0;
}

}  // namespace platform
