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
#include <thread>
#include <vector>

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
  // The name itself is replaced, so its owner and mode are kept only from a
  // regular file there: never taken through a link from the file it points at.
  if (old.st_mode == 0 && ::lstat(path.c_str(), &old) != 0) old.st_mode = 0;
  return ReplaceFile(path, pieces, S_ISREG(old.st_mode) ? &old : nullptr, error);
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
                     0600));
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

int OpenRunLockFile(const std::string& path) {
  struct stat st;
  const bool made = ::lstat(path.c_str(), &st) != 0;
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0 && made) NoteEntryAdded(path);
  return fd;
}

void RemoveRunLockFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) NoteEntryRemoved(path);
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
  if (!RenameNoReplace(from, to) && !(errno == EXDEV && MoveAcross(from, to))) return Failed(error);
  NoteEntryMoved(from, to);
  return true;
}

// A copy for a run that trusts neither the new file's name nor its owner.

namespace {

// Every byte of in from where it stands into out; copy_file_range where the
// file systems allow it, else read and write.
bool CopyBytes(int in, int out) {
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return false;
  }
  return CopyData(in, out);
}

// The digest of a file's bytes from its start, read through fd.
bool HashFrom(int fd, Sha256Stream* hash, std::string* error) {
  std::vector<char> block(128 * 1024);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(error);
    if (n == 0) return true;
    if (!hash->Add(std::string_view(block.data(), static_cast<size_t>(n)), error)) return false;
    at += n;
  }
}

}  // namespace

struct FileCopy::State {
  std::string temp, to;
  Sha256Digest digest{};
  bool made = false, placed = false;
  ~State() {
    // Temporary names are never told to the case lookups, as a crash-safe
    // write's are not.
    if (made && !placed) ::unlink(temp.c_str());
  }
};

FileCopy::FileCopy() = default;
FileCopy::~FileCopy() = default;

bool FileCopy::Make(const std::string& fromGiven, const std::string& toGiven, std::string* error) {
  state_.reset();
  Sha256Stream hash;
  if (!hash.Start(error)) return false;
  // Opened once, never through a link; whatever the name holds later is not
  // what is copied.
  UniqueFd in(
      ::open(ResolveCase(fromGiven).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!in.valid() || ::fstat(in.get(), &st) != 0) {
    *error = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  bool ambiguous;
  const std::string to = ResolveCase(toGiven, nullptr, &ambiguous);
  if (ambiguous) {
    *error = kAmbiguousName;
    return false;
  }
  auto state = std::make_unique<State>();
  state->to = to;
  state->temp = to + kTemporarySuffix;
  UniqueFd out(::mkostemp(state->temp.data(), O_CLOEXEC));
  if (!out.valid()) return Failed(error);
  state->made = true;
  // Locked as a crash-safe write's temporary, so that the next write or move
  // to the name removes what a kill left.
  if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0) errno = 0;
  RemoveLeftoverTemporaries(to, state->temp);
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // Owned by the run's user as made; the bits a publisher may ship, an
  // executable one, and none that would let another user write it or run
  // it as its owner.
  if (::fchmod(out.get(), st.st_mode & 0755) != 0) return Failed(error);
  // The bytes go over first, in the kernel where it can; then the copy is
  // made durable while its bytes are hashed, read back from the file that
  // only this run may write: the digest is of what will be installed, and
  // the processor's work hides behind the disk's.
  if (!CopyBytes(in.get(), out.get())) return Failed(error);
  int syncFailure = 0;
  std::thread syncer([&] {
    if (::fsync(out.get()) != 0) syncFailure = errno;
  });
  const bool hashed = HashFrom(out.get(), &hash, error);
  syncer.join();
  if (!hashed) return false;
  errno = syncFailure;
  if (syncFailure != 0 || ::close(out.release()) != 0) return Failed(error);
  if (!hash.Finish(&state->digest, error)) return false;
  state_ = std::move(state);
  return true;
}

const Sha256Digest& FileCopy::digest() const {
  return state_->digest;
}

bool FileCopy::Place(std::string* error) {
  if (!state_) {
    if (error) *error = "no copy was made";
    return false;
  }
  if (!RenameNoReplace(state_->temp, state_->to)) return Failed(error);
  state_->placed = true;
  NoteEntryAdded(state_->to);
  return true;
}

// A rename never fails for a file that another process holds open.
bool MoveFileWaiting(const std::string& from, const std::string& to,
                     const std::function<void(const std::string&)>&, std::string* error) {
  return MoveFileNoReplace(from, to, error);
}

}  // namespace platform
