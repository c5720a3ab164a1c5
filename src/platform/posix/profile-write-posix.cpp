#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fd.h"
#include "file-lock.h"
#include "io.h"
#include "platform/common/ini-edit.h"
#include "platform/common/ini-file.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "resolve.h"

namespace platform {


std::string_view NewFileLineEnd() {
  return kLinuxNewFileLineEnd;
}

bool WriteProfileString(const std::string& given, const std::string& section,
                        const std::string& key, const std::string& value, std::string* reason) {
  std::string error;
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  bool ambiguous;
  struct stat entry;
  const std::string resolved = ResolveCase(given, &entry, &ambiguous);
  // A link is followed, so that the file it points at is written and the
  // link stays.
  const std::string path = WrittenFile(resolved);
  if (ambiguous) return fail(kAmbiguousName);  // a new file would be one more name of the kind
  // Read, changed and replaced under the file's lock (or, while it does not
  // exist, its folder's), so that a run writing the same file at the same
  // time neither loses this entry nor has its own lost. Anything that is no
  // regular file is refused: writing over it would lose what it holds.
  LockedFile locked;
  if (!LockForUpdate(path, LockMissing::kLockFolder, &locked, &error)) {
    // The failure that ends the run names the file, not why; a lock that
    // another process keeps is worth saying.
    if (errno == EWOULDBLOCK) {
      const std::string notice = "upd: " + error + "\n";
      std::fputs(notice.c_str(), stderr);
    }
    return fail(error);
  }
  std::string text;
  if (locked.exists() && !ReadAll(locked.fd.get(), locked.st, &text))
    return fail(std::strerror(errno));
  std::optional<std::string> updated =
      SetIniFileEntry(text, section, key, value, kLinuxNewFileLineEnd);
  if (!updated) return fail(kEntryNotStorable);
  const struct stat* replaced = locked.exists() ? &locked.st : nullptr;
  return ReplaceFile(path, {*updated}, replaced, &error) || fail(error);
}

}  // namespace platform
