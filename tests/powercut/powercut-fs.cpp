// A file system for the power-cut tests: it passes every call through to a
// backing folder and records each change, and each sync, in a journal, from
// which Journal.h builds the folder a machine would find after a power cut.
// MODEL.md beside it says what survives a cut.
//
//   powercut-fs BACKING MOUNTPOINT JOURNAL
//
// runs in the foreground, one request at a time (so that the journal holds
// the changes in the order they were made), until the mount point is
// unmounted. The journal begins with the backing folder as the mount found
// it. Syncs are recorded, not passed on: the backing folder is scratch.
#define FUSE_USE_VERSION 35
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Journal.h"

namespace {

using powercut::Kind;
using powercut::Record;

struct State {
  int backing = -1;  // the backing folder, open
  std::unique_ptr<powercut::JournalWriter> journal;
};

State& S() {
  return *static_cast<State*>(fuse_get_context()->private_data);
}

// A path as the backing folder's descriptor takes it, and as the journal
// names it.
const char* Rel(const char* path) {
  return path[1] ? path + 1 : ".";
}

std::string Name(const char* path) {
  return path + 1;
}

int Errno() {
  return -errno;
}

uint64_t InodeAt(const char* path) {
  struct stat st;
  return ::fstatat(S().backing, Rel(path), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
}

uint64_t InodeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Stamped with the moment, so that the records of two such file systems
// that one run changes can be put in one order.
void Add(Record r) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  r.when = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  S().journal->Add(r);
}

Record NameChange(Kind kind, const char* path, const char* to = nullptr, uint32_t flags = 0) {
  Record r;
  r.kind = kind;
  r.path = Name(path);
  if (to) r.to = Name(to);
  r.flags = flags;
  return r;
}

Record FileChange(Kind kind, uint64_t ino, uint32_t mode = 0, std::string content = "") {
  Record r;
  r.kind = kind;
  r.ino = ino;
  r.mode = mode;
  r.content = std::move(content);
  return r;
}

// The whole file behind a descriptor, however it was opened.
std::string ContentOf(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int in = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  std::string content;
  if (in < 0) return content;
  char buffer[65536];
  for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
    content.append(buffer, static_cast<size_t>(n));
  ::close(in);
  return content;
}

// The backing folder as the mount finds it: all of it durable.
void RecordInitialState(const std::string& backing, powercut::JournalWriter& journal) {
  namespace fs = std::filesystem;
  journal.Add(Record{});
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(backing)) {
    const std::string path = fs::relative(e.path(), backing).string();
    struct stat st;
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    Record r;
    r.path = path;
    if (S_ISREG(st.st_mode)) {
      const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
      r = FileChange(Kind::kInitFile, st.st_ino, st.st_mode, fd >= 0 ? ContentOf(fd) : "");
      r.path = path;
      if (fd >= 0) ::close(fd);
    }
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) journal.Add(r);
  }
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
  // Inode numbers as the backing folder has them (the tool compares files
  // by them); no caches, so that every call reaches this process; an
  // unlinked open file goes at once rather than under a hidden name.
  cfg->use_ino = 1;
  cfg->hard_remove = 1;
  cfg->nullpath_ok = 1;
  cfg->entry_timeout = cfg->attr_timeout = cfg->negative_timeout = 0;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  const int r = fi ? ::fstat(static_cast<int>(fi->fh), st)
                   : ::fstatat(S().backing, Rel(path), st, AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : Errno();
}

int Access(const char* path, int mask) {
  return ::faccessat(S().backing, Rel(path), mask, 0) == 0 ? 0 : Errno();
}

int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t n = ::readlinkat(S().backing, Rel(path), buffer, size - 1);
  if (n < 0) return Errno();
  buffer[n] = '\0';
  return 0;
}

// An open folder: its descriptor, and its name for the journal, which the
// calls on an open handle are not given.
struct OpenFolder {
  int fd;
  std::string name;
};

OpenFolder* Folder(fuse_file_info* fi) {
  return reinterpret_cast<OpenFolder*>(fi->fh);
}

int OpenDir(const char* path, fuse_file_info* fi) {
  const int fd = ::openat(S().backing, Rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno();
  fi->fh = reinterpret_cast<uint64_t>(new OpenFolder{fd, Name(path)});
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  const int fd = ::dup(Folder(fi)->fd);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) return Errno();
  ::rewinddir(dir);
  while (dirent* e = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    if (fill(buffer, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
  }
  ::closedir(dir);
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  ::close(Folder(fi)->fd);
  delete Folder(fi);
  return 0;
}

int FsyncDir(const char*, int, fuse_file_info* fi) {
  Record r;
  r.kind = Kind::kSyncDir;
  r.path = Folder(fi)->name;
  Add(r);
  return 0;
}

int MakeDir(const char* path, mode_t mode) {
  if (::mkdirat(S().backing, Rel(path), mode) != 0) return Errno();
  Add(NameChange(Kind::kMkdir, path));
  return 0;
}

int RemoveDir(const char* path) {
  if (::unlinkat(S().backing, Rel(path), AT_REMOVEDIR) != 0) return Errno();
  Add(NameChange(Kind::kRmdir, path));
  return 0;
}

int Unlink(const char* path) {
  if (::unlinkat(S().backing, Rel(path), 0) != 0) return Errno();
  Add(NameChange(Kind::kUnlink, path));
  return 0;
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if (::renameat2(S().backing, Rel(from), S().backing, Rel(to), flags) != 0) return Errno();
  Add(NameChange(Kind::kRename, from, to, flags));
  return 0;
}

int Link(const char* from, const char* to) {
  if (::linkat(S().backing, Rel(from), S().backing, Rel(to), 0) != 0) return Errno();
  Add(NameChange(Kind::kLink, from, to));
  return 0;
}

// Neither links nor special files are modelled; the tool makes none.
int Refuse(const char*, const char*) {
  return -EPERM;
}

int RefuseNode(const char*, mode_t, dev_t) {
  return -EPERM;
}

int Chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  const int r =
      fi ? ::fchmod(static_cast<int>(fi->fh), mode) : ::fchmodat(S().backing, Rel(path), mode, 0);
  if (r != 0) return Errno();
  Add(FileChange(Kind::kChmod, fi ? InodeOf(static_cast<int>(fi->fh)) : InodeAt(path), mode));
  return 0;
}

int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  const int r = fi ? ::fchown(static_cast<int>(fi->fh), uid, gid)
                   : ::fchownat(S().backing, Rel(path), uid, gid, AT_SYMLINK_NOFOLLOW);
  if (r != 0) return Errno();
  Add(FileChange(Kind::kMeta, fi ? InodeOf(static_cast<int>(fi->fh)) : InodeAt(path)));
  return 0;
}

int Utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  const int r = fi ? ::futimens(static_cast<int>(fi->fh), times)
                   : ::utimensat(S().backing, Rel(path), times, AT_SYMLINK_NOFOLLOW);
  if (r != 0) return Errno();
  Add(FileChange(Kind::kMeta, fi ? InodeOf(static_cast<int>(fi->fh)) : InodeAt(path)));
  return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  const int r = fi ? ::ftruncate(static_cast<int>(fi->fh), size) : [&] {
    const int fd = ::openat(S().backing, Rel(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int t = ::ftruncate(fd, size);
    ::close(fd);
    return t;
  }();
  if (r != 0) return Errno();
  Add(FileChange(Kind::kTruncate, fi ? InodeOf(static_cast<int>(fi->fh)) : InodeAt(path)));
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = ::openat(S().backing, Rel(path), fi->flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno != EEXIST || (fi->flags & O_EXCL)) return Errno();
    // Already there: an ordinary open.
    const int existing = ::openat(S().backing, Rel(path), fi->flags | O_CLOEXEC);
    if (existing < 0) return Errno();
    fi->fh = static_cast<uint64_t>(existing);
    if (fi->flags & O_TRUNC) Add(FileChange(Kind::kTruncate, InodeOf(existing)));
    return 0;
  }
  fi->fh = static_cast<uint64_t>(fd);
  struct stat st;
  ::fstat(fd, &st);
  Record r = FileChange(Kind::kCreate, st.st_ino, st.st_mode);
  r.path = Name(path);
  Add(r);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  const int fd = ::openat(S().backing, Rel(path), fi->flags | O_CLOEXEC);
  if (fd < 0) return Errno();
  fi->fh = static_cast<uint64_t>(fd);
  if (fi->flags & O_TRUNC) Add(FileChange(Kind::kTruncate, InodeOf(fd)));
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? Errno() : static_cast<int>(n);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  if (n < 0) return Errno();
  Add(FileChange(Kind::kWrite, InodeOf(static_cast<int>(fi->fh))));
  return static_cast<int>(n);
}

int Fsync(const char*, int, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  Add(FileChange(Kind::kSyncFile, InodeOf(fd), 0, ContentOf(fd)));
  return 0;
}

int Release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int StatFs(const char* path, struct statvfs* st) {
  const int fd = ::openat(S().backing, Rel(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Errno();
  const int r = ::fstatvfs(fd, st);
  ::close(fd);
  return r == 0 ? 0 : Errno();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT JOURNAL\n", argv[0]);
    return 2;
  }
  State state;
  state.backing = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  state.journal = std::make_unique<powercut::JournalWriter>(argv[3]);
  if (state.backing < 0 || !state.journal->ok()) {
    std::fprintf(stderr, "%s: cannot open %s or %s: %s\n", argv[0], argv[1], argv[3],
                 std::strerror(errno));
    return 1;
  }
  RecordInitialState(argv[1], *state.journal);

  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.access = Access;
  ops.readlink = ReadLink;
  ops.opendir = OpenDir;
  ops.readdir = ReadDir;
  ops.releasedir = ReleaseDir;
  ops.fsyncdir = FsyncDir;
  ops.mkdir = MakeDir;
  ops.rmdir = RemoveDir;
  ops.unlink = Unlink;
  ops.rename = Rename;
  ops.link = Link;
  ops.symlink = Refuse;
  ops.mknod = RefuseNode;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.utimens = Utimens;
  ops.truncate = Truncate;
  ops.create = Create;
  ops.open = Open;
  ops.read = Read;
  ops.write = Write;
  ops.fsync = Fsync;
  ops.release = Release;
  ops.statfs = StatFs;
  char* args[] = {argv[0],
                  argv[2],
                  const_cast<char*>("-f"),
                  const_cast<char*>("-s"),
                  const_cast<char*>("-o"),
                  const_cast<char*>("fsname=powercut,subtype=powercut")};
  return fuse_main(6, args, &ops, &state);
}
