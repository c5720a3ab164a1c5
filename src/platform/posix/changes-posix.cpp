#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool SaveFileAtomically(const std::string& given, std::string_view bytes, std::string* error) {
  return SaveFileAtomically(given, std::vector<std::string_view>{bytes}, error);
}

bool SaveFileAtomically(const std::string& given, const std::vector<std::string_view>& pieces,
                        std::string* error) {
  struct stat old;
  bool ambiguous;
  const std::string path = ResolveCase(given, &old, &ambiguous);
  if (ambiguous) {
    *error = kAmbiguousName;
    return false;
  }
  const bool replacing = FollowedState(path, &old);
  return ReplaceFile(path, pieces, replacing ? &old : nullptr, error);
}

bool ReplaceFile(const std::string& path, const std::vector<std::string_view>& pieces,
                 const struct stat* old, std::string* error) {
  std::string temp = path + ".tmpXXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  auto fail = [&](bool removeTemp) {
    *error = std::strerror(errno);
    if (removeTemp) ::unlink(temp.c_str());
    return false;
  };
  if (!fd.valid()) return fail(false);

  const mode_t mode = old ? (old->st_mode & 07777) : NewFileMode();
  // The owner stays too where we may set it: run as root, the tool must not
  // take the application's own files away from their user. Without that
  // right the new file is simply ours.
  if (old && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) errno = 0;
  if (::fchmod(fd.get(), mode) != 0) return fail(true);
  for (std::string_view piece : pieces)
    if (!WriteAll(fd.get(), piece)) return fail(true);
  if (::fsync(fd.get()) != 0) return fail(true);
  if (::close(fd.release()) != 0) return fail(true);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(true);

  if (!old) NoteEntryAdded(path);
  SyncDirectory(DirectoryOf(path));
  return true;
}

// unlink never removes a directory (EISDIR), which is what is wanted here.
bool RemoveFile(const std::string& given) {
  const std::string path = ResolveCase(given);
  if (::unlink(path.c_str()) != 0) return false;
  NoteEntryRemoved(path);
  return true;
}

}  // namespace platform
