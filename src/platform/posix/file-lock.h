#pragma once
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "fd.h"

// The advisory lock under which a writer reads, changes and replaces a file,
// so that writers in other processes take turns and none loses another's
// change. Replacing puts a new file under the name, so the lock lies on the
// file the name holds when the lock is taken, checked after taking it.
namespace platform {

/// How long a writer waits for a lock another process holds before it gives
/// up: a holder that never lets go must not hang the tool.
inline constexpr std::chrono::seconds kLockWait{5};

/// A file locked for one read-change-replace, or the folder of one that does
/// not exist yet: whoever makes it holds that folder's lock meanwhile.
struct LockedFile {
  UniqueFd fd;        // the file (read from here), or its folder
  struct stat st {};  // the file's state; st_mode 0 when it does not exist
  bool exists() const { return st.st_mode != 0; }
};

enum class LockMissing {
  kCreate,      // a missing file is made, empty, and locked
  kLockFolder,  // a missing file is left missing; its folder is locked
};

/// Locks the regular file at path (links followed) for writing, waiting at
/// most kLockWait for other holders. Never blocks on anything that is no
/// regular file: such a file, like a lock still held after the wait, is
/// refused, with the reason in *error (errno EWOULDBLOCK for the lock).
bool LockForUpdate(const std::string& path, LockMissing missing, LockedFile* file,
                   std::string* error);

}  // namespace platform
