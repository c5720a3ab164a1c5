#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "fd.h"
#include "io.h"
#include "platform/common/ini-file.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "profile-cache.h"
#include "resolve.h"

namespace platform {

namespace {

// What the file to be written holds now, and its state when it exists.
struct CurrentFile {
  std::string text;
  struct stat st;
  bool exists = false;
};

enum class Reading { kRead, kLink, kFailed };

// Empty for a file that does not exist yet. Failed for anything that is no
// regular file or cannot be read, since writing over it would lose what it
// holds.
Reading ReadCurrent(const std::string& path, int flags, CurrentFile* file) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags));
  if (!fd.valid()) {
    if (errno == ENOENT) return Reading::kRead;
    return errno == ELOOP && (flags & O_NOFOLLOW) ? Reading::kLink : Reading::kFailed;
  }
  file->exists = ::fstat(fd.get(), &file->st) == 0 && S_ISREG(file->st.st_mode);
  return file->exists && ReadAll(fd.get(), file->st, &file->text) ? Reading::kRead
                                                                  : Reading::kFailed;
}

// A link is followed, so that the file it points at is written and the link
// stays; *path becomes that file's.
bool ReadTarget(std::string* path, CurrentFile* file) {
  const Reading reading = ReadCurrent(*path, O_NOFOLLOW, file);
  if (reading != Reading::kLink) return reading == Reading::kRead;
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path->c_str(), nullptr), &::free);
  if (real) *path = real.get();
  return ReadCurrent(*path, 0, file) == Reading::kRead;
}

}  // namespace

bool WriteProfileString(const std::string& given, const std::string& section,
                        const std::string& key, const std::string& value) {
  KeepFreedMemory();
  bool ambiguous;
  std::string path = ResolveCase(given, nullptr, &ambiguous);
  if (ambiguous) return false;  // a new file would be one more name of the kind
  CurrentFile current;
  if (!ReadTarget(&path, &current)) return false;
  std::optional<std::string> updated = SetIniFileEntry(current.text, section, key, value);
  if (!updated) return false;
  std::string error;
  const bool saved = ReplaceFile(path, {*updated}, current.exists ? &current.st : nullptr, &error,
                                 Replaced::kKeptWhileBatch);
  ForgetLoadedProfiles();
  return saved;
}

}  // namespace platform
