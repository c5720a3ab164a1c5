#include "reg-store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fd.h"
#include "file-lock.h"
#include "io.h"
#include "platform/caches.h"

namespace platform {

namespace {

// A store file larger than this is no file the tool wrote; it is refused
// rather than read into memory.
constexpr size_t kMaxStoreSize = 64u << 20;

bool Fail(std::string* error, const std::string& what) {
  *error = what + ": " + std::strerror(errno);
  return false;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeDirectory() {
  std::string home = Variable("HOME");
  if (!home.empty()) return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return "";
}

std::string Join(std::string dir, const std::string& name) {
  if (!dir.ends_with('/')) dir += '/';
  return dir + name;
}

bool ReadStore(int fd, const struct stat& st, const std::string& path, std::string* text,
               std::string* error) {
  if (ReadAll(fd, st, text, kMaxStoreSize)) return true;
  if (errno != EFBIG) return Fail(error, "cannot read " + path);
  *error = path + " is too large to be a registry store";
  return false;
}

std::optional<RegDocument> ParseText(const std::string& text, const std::string& path,
                                     const std::string& rootName, std::string* error) {
  std::string reason;
  std::optional<RegDocument> doc = RegDocument::Parse(text, rootName, &reason);
  if (!doc) *error = path + " cannot be read, " + reason;
  return doc;
}

}  // namespace

// The store file the run wrote or read last, with its parsed form: a run of
// many REG writes then parses the file once, not twice a write. It is used
// only while the file holds exactly that text, whoever wrote it.
struct RunCaches::RegistryStore {
  std::string path;
  std::string text;
  std::optional<RegDocument> doc;
};

RunCaches::RegistryStore& RunCaches::registryStore() {
  if (!registryStore_) registryStore_ = std::make_shared<RegistryStore>();
  return *registryStore_;
}

std::string RegistryFilePath(uint32_t root, std::string* error) {
  std::optional<std::string> name = RootKeyName(root);
  if (!name) {
    *error = "no predefined root key has the handle value " + std::to_string(root);
    return "";
  }
  const std::string file = *name + ".reg";
  std::string dir = Variable("UPD_REGISTRY_DIR");
  if (!dir.empty()) return Join(dir, file);
  if (root != kHKeyCurrentUser) return Join("/var/lib/upd/registry", file);

  // A relative XDG_DATA_HOME is to be ignored.
  dir = Variable("XDG_DATA_HOME");
  if (dir.empty() || dir.front() != '/') {
    std::string home = HomeDirectory();
    if (home.empty()) {
      *error = "neither XDG_DATA_HOME nor a home directory is known";
      return "";
    }
    dir = Join(home, ".local/share");
  }
  return Join(Join(dir, "upd/registry"), file);
}

std::optional<RegDocument> ReadRegistryFile(uint32_t root, std::string* error) {
  std::string path = RegistryFilePath(root, error);
  if (path.empty()) return std::nullopt;
  // Files are only ever replaced whole, so a reader needs no lock. Opening
  // does not block, so that a pipe in the file's place is refused at once.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return RegDocument(*RootKeyName(root));
    Fail(error, "cannot open " + path);
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    Fail(error, "cannot examine " + path);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path + " is no regular file";
    return std::nullopt;
  }
  std::string text;
  if (!ReadStore(fd.get(), st, path, &text, error)) return std::nullopt;
  return ParseText(text, path, *RootKeyName(root), error);
}

bool UpdateRegistryFile(uint32_t root, const std::function<bool(RegDocument&)>& change,
                        std::string* error) {
  std::string path = RegistryFilePath(root, error);
  if (path.empty() || !MakeFolders(DirectoryOf(path), error)) return false;

  LockedFile locked;
  if (!LockForUpdate(path, LockMissing::kCreate, &locked, error)) {
    // The operation swallows every failure; a store that another process
    // keeps locked is worth a word where the user can see it.
    if (errno == EWOULDBLOCK) {
      const std::string notice = "upd: " + *error + "; the registry was not changed\n";
      std::fputs(notice.c_str(), stderr);
    }
    return false;
  }
  // A link to the store stays a link: the file it points at is replaced.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (real) path = real.get();

  RunCaches* run = RunCaches::Current();
  RunCaches::RegistryStore scratch;  // kept for this write only, where no run keeps one
  RunCaches::RegistryStore& known = run ? run->registryStore() : scratch;
  std::string text;
  if (!ReadStore(locked.fd.get(), locked.st, path, &text, error)) return false;
  if (!known.doc || known.path != path || known.text != text) {
    std::optional<RegDocument> doc = ParseText(text, path, *RootKeyName(root), error);
    known = {path, std::move(text), std::move(doc)};
    if (!known.doc) return false;
  }
  if (!change(*known.doc)) return true;
  std::string reason;
  known.text = known.doc->Render();
  if (!ReplaceFile(path, {known.text}, &locked.st, &reason)) {
    known = {};
    *error = "cannot write " + path + ": " + reason;
    return false;
  }
  return true;  // the lock goes with the file, after the new one is in place
}

}  // namespace platform
