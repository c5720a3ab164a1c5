#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fd.h"
#include "io.h"
#include "platform/files.h"
#include "resolve.h"

namespace platform {

namespace {

// Keeps errno of the failure across the clean-up calls that follow it.
class SavedErrno {
 public:
  SavedErrno() : saved_(errno) {}
  ~SavedErrno() { errno = saved_; }

 private:
  int saved_;
};

// A rename that fails with EEXIST rather than replace. Where the file system
// refuses RENAME_NOREPLACE, a hard link (which never replaces either) and the
// removal of the old name do the same.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    SavedErrno keep;
    ::unlink(to.c_str());  // a move leaves one name, never two
    return false;
  }
  return true;
}

bool CopyData(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// Across file systems: a full copy under a temporary name beside the
// destination, put in place without replacing, then the source removed. Any
// failure removes what was made and leaves the source alone.
bool MoveAcross(const std::string& from, const std::string& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!in.valid() || ::fstat(in.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EXDEV;
    return false;
  }

  std::string temp = DirectoryOf(to) + "/.upd-move-XXXXXX";
  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out.valid()) return false;
  auto fail = [&] {
    SavedErrno keep;
    ::unlink(temp.c_str());
    return false;
  };
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (!CopyData(in.get(), out.get()) || ::fchmod(out.get(), st.st_mode & 07777) != 0 ||
      ::futimens(out.get(), times) != 0 || ::fsync(out.get()) != 0 || ::close(out.release()) != 0)
    return fail();
  if (!RenameNoReplace(temp, to)) return fail();
  if (::unlink(from.c_str()) != 0) {
    SavedErrno keep;
    ::unlink(to.c_str());  // the source could not go: the move did not happen
    return false;
  }
  SyncDirectory(DirectoryOf(to));
  return true;
}

}  // namespace

bool MoveFileNoReplace(const std::string& fromGiven, const std::string& toGiven) {
  // A destination that exists in another letter case resolves to it, and so
  // counts as existing; so does one that several names match.
  struct stat st;
  bool ambiguous;
  const std::string from = ResolveCase(fromGiven, &st),
                    to = ResolveCase(toGiven, nullptr, &ambiguous);
  if (st.st_mode == 0 && ::lstat(from.c_str(), &st) != 0) return false;
  if (ambiguous) {
    errno = EEXIST;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!RenameNoReplace(from, to) && !(errno == EXDEV && MoveAcross(from, to))) return false;
  NoteEntryMoved(from, to);
  return true;
}

}  // namespace platform
