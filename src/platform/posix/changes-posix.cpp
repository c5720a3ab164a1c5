// Every change this process makes to the file system: files written,
// replaced, moved and removed, folders made and removed, lock files made.
// Kept in one place because the run's caches (the case lookups of
// resolve-posix.cpp, the parsed INI files) trust what they know only as long
// as they are told of this process's own changes; only this file tells them.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Errors.h"
#include "fd.h"
#include "io.h"
#include "platform/files.h"
#include "profile-cache.h"
#include "resolve.h"

namespace platform {

namespace {

// False, with the system's reason for the failure errno names where the
// caller asked for it.
bool Failed(std::string* error) {
  if (error) *error = std::strerror(errno);
  return false;
}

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

namespace {

constexpr char kTemporarySuffix[] = ".tmpXXXXXX";

// Whether name is one of base's temporary files: base, ".tmp" and the six
// characters mkstemp chose.
bool IsTemporaryOf(const std::string& name, const std::string& base) {
  const size_t size = base.size() + sizeof kTemporarySuffix - 1;
  return name.size() == size && name.compare(0, base.size(), base) == 0 &&
         name.compare(base.size(), 4, ".tmp") == 0;
}

// The temporary files of path that a run cut short left behind: killed, or
// the power cut, between a temporary file's making and its rename. Its
// writer keeps a temporary file locked until then, so one that can be
// locked has no writer left; it is removed while it is still the file under
// that name. keep is the caller's own.
void RemoveLeftoverTemporaries(const std::string& path, const std::string& keep) {
  const std::string folder = DirectoryOf(path), base = path.substr(path.rfind('/') + 1),
                    own = keep.substr(keep.rfind('/') + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, base) || entry->d_name == own) continue;
    const std::string temp = folder + "/" + entry->d_name;
    UniqueFd fd(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held, named;
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &held) == 0 &&
        ::lstat(temp.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev && ::unlink(temp.c_str()) == 0)
      NoteEntryRemoved(temp);
  }
  ::closedir(dir);
}

bool WriteInPlaceOf(const std::string& path, const std::vector<std::string_view>& pieces,
                    const struct stat* old, std::string* error) {
  std::string temp = path + kTemporarySuffix;
  UniqueFd fd(::mkstemp(temp.data()));
  auto fail = [&](bool removeTemp) {
    *error = std::strerror(errno);
    if (removeTemp) ::unlink(temp.c_str());
    return false;
  };
  if (!fd.valid()) return fail(false);
  // Held until the file is renamed or removed: it is in use. Where the file
  // system has no such locks, the file is written all the same.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) errno = 0;
  // Before the rename, so that the folder's sync below covers their removal
  // too.
  RemoveLeftoverTemporaries(path, temp);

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

}  // namespace

bool ReplaceFile(const std::string& path, const std::vector<std::string_view>& pieces,
                 const struct stat* old, std::string* error) {
  const bool replaced = WriteInPlaceOf(path, pieces, old, error);
  // Whether or not the new file got in place, a parsed copy of what was
  // there is read again rather than trusted.
  ForgetLoadedProfile(path, old);
  return replaced;
}

bool WriteFileSynced(const std::string& given, std::string_view bytes, bool append,
                     std::string* error) {
  bool ambiguous;
  const std::string path = ResolveCase(given, nullptr, &ambiguous);
  if (ambiguous) {
    *error = kAmbiguousName;
    return false;
  }
  struct stat st;
  const bool made = ::lstat(path.c_str(), &st) != 0;
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC),
                     0666));
  if (!fd.valid() || !WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 ||
      ::close(fd.release()) != 0)
    return Failed(error);
  if (made) {
    NoteEntryAdded(path);
    SyncDirectory(DirectoryOf(path));
  }
  return true;
}

bool CreatePrivateFile(const std::string& path, std::string_view bytes, std::string* error) {
  // mkstemp makes the file for its owner only; written whole, it is linked
  // under its name, which fails rather than replace a file there.
  std::string temp = path + ".tmpXXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd.valid()) return Failed(error);
  const bool made = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 &&
                    ::close(fd.release()) == 0 && ::link(temp.c_str(), path.c_str()) == 0;
  const int reason = errno;
  ::unlink(temp.c_str());
  errno = reason;
  if (!made) return Failed(error);
  NoteEntryAdded(path);
  SyncDirectory(DirectoryOf(path));
  return true;
}

int OpenToLock(const std::string& path, bool create) {
  // A lock file made here is not told to the case lookups: the folder's new
  // time makes them read it again, and such a file is made once per run.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
}

bool MakeFolders(const std::string& dir, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = what + ": " + std::strerror(errno);
    return false;
  };
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    std::string prefix = dir.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
      return fail("cannot create " + prefix);
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return fail("cannot use " + dir);
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return fail("cannot use " + dir);
  }
  return true;
}

bool CopyToNewFile(const std::string& from, const std::string& to,
                   const std::function<bool(std::string_view)>& block, std::string* error) {
  struct stat st;
  const UniqueFd in(OpenRegularFile(from, &st, error));
  if (!in.valid()) return false;
  // Private until it is whole; then the file's own permission bits.
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) return Failed(error);
  const bool copied = ForEachBlock(
      in.get(),
      [&](std::string_view bytes) {
        if (WriteAll(out.get(), bytes)) return block(bytes);
        *error = std::strerror(errno);
        return false;
      },
      error);
  if (!copied || ::fchmod(out.get(), st.st_mode & 07777) != 0 || ::close(out.release()) != 0) {
    if (copied) *error = std::strerror(errno);
    ::unlink(to.c_str());
    return false;
  }
  NoteEntryAdded(to);
  return true;
}

// unlink never removes a directory (EISDIR), which is what is wanted here.
bool RemoveFile(const std::string& given, std::string* error) {
  const std::string path = ResolveCase(given);
  if (::unlink(path.c_str()) != 0) return Failed(error);
  NoteEntryRemoved(path);
  return true;
}

// Folders.

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Up to and including the last '/'; empty when there is none.
std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool ForceDirectories(const std::string& given, std::string* error) {
  if (given.empty()) throw EInOutError("Cannot create a directory: the path is empty");
  std::string dir = given;
  if (dir.back() == '/') dir.pop_back();
  // The root is always present; where drives exist the same goes for a drive
  // root ("C:"), but here a short name such as "/a" is an ordinary folder.
  if (dir.empty() || IsDirectory(ResolveCase(dir)) || DirectoryPart(dir) == dir) return true;
  if (!ForceDirectories(DirectoryPart(dir), error)) return false;
  // The parents exist now, so only the last component may be kept as given;
  // where several names match it, none is taken and none is added.
  bool ambiguous;
  const std::string path = ResolveCase(dir, nullptr, &ambiguous);
  if (ambiguous) {
    if (error) *error = kAmbiguousName;
    return false;
  }
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int reason = errno;
    if (reason == EEXIST && IsDirectory(path)) return true;
    errno = reason;
    return Failed(error);
  }
  NoteEntryAdded(path);
  return true;
}

// rmdir never removes a link to a folder (ENOTDIR), nor what it points at.
bool RemoveEmptyDirectory(const std::string& given, std::string* error) {
  std::string dir = given;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();  // the caches know it by its name
  const std::string path = ResolveCase(dir);
  if (::rmdir(path.c_str()) != 0) return errno == ENOENT || Failed(error);
  NoteEntryRemoved(path);
  return true;
}

// Moves.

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
// failure removes what was made and leaves the source alone. The temporary
// name and its lock are those of a crash-safe write, so that the next move
// to the same name removes what a run cut short left.
bool MoveAcross(const std::string& from, const std::string& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!in.valid() || ::fstat(in.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EXDEV;
    return false;
  }

  std::string temp = to + kTemporarySuffix;
  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out.valid()) return false;
  if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0) errno = 0;
  RemoveLeftoverTemporaries(to, temp);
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

bool MoveFileNoReplace(const std::string& fromGiven, const std::string& toGiven,
                       std::string* error) {
  // A destination that exists in another letter case resolves to it, and so
  // counts as existing; so does one that several names match.
  struct stat st;
  bool ambiguous;
  const std::string from = ResolveCase(fromGiven, &st),
                    to = ResolveCase(toGiven, nullptr, &ambiguous);
  if (st.st_mode == 0 && ::lstat(from.c_str(), &st) != 0) return Failed(error);
  if (ambiguous) {
    errno = EEXIST;
    if (error) *error = std::string("the destination: ") + kAmbiguousName;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return Failed(error);
  }
  if (!RenameNoReplace(from, to) && !(errno == EXDEV && MoveAcross(from, to)))
    return Failed(error);
  NoteEntryMoved(from, to);
  return true;
}

// A rename never fails for a file that another process holds open.
bool MoveFileWaiting(const std::string& from, const std::string& to,
                     const std::function<void(const std::string&)>&, std::string* error) {
  return MoveFileNoReplace(from, to, error);
}

}  // namespace platform
