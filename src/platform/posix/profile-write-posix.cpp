#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "fd.h"
#include "ini-edit.h"
#include "io.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "profile-cache.h"
#include "resolve.h"

namespace platform {

namespace {

// The file that is to be replaced: a link is followed, so that the file it
// points at is written and the link stays.
std::string TargetOf(const std::string& given) {
  std::string path = ResolveCase(given);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : path;
}

// The file's current text; empty for a file that does not exist yet. False
// for anything that is no regular file or cannot be read, since writing over
// it would lose what it holds.
bool ReadCurrent(const std::string& path, std::string* text) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return errno == ENOENT;
  struct stat st;
  return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd.get(), text);
}

}  // namespace

bool WriteProfileString(const std::string& given, const std::string& section,
                        const std::string& key, const std::string& value) {
  KeepFreedMemory();
  const std::string path = TargetOf(given);
  std::string text;
  if (!ReadCurrent(path, &text)) return false;
  std::optional<std::string> updated = SetIniEntry(text, section, key, value);
  if (!updated) return false;
  std::string error;
  const bool saved = SaveFileAtomically(path, *updated, &error);
  ForgetLoadedProfiles();
  return saved;
}

}  // namespace platform
