#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <unordered_map>

#include "fd.h"
#include "io.h"
#include "platform/caches.h"
#include "platform/common/ini-engine.h"
#include "platform/common/ini-file.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "profile-cache.h"
#include "profile-index.h"
#include "resolve.h"

namespace platform {

namespace {

// A file this large is indexed rather than parsed whole (see ProfileIndex).
constexpr off_t kIndexFrom = 1 << 20;

// One parsed copy per file, parsed again only when the file changed, so that
// a script of many sections is not read anew for every key.
struct CachedFile {
  std::string path;  // the file read, as resolved
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  IniDocument doc;                    // a small file: all of it
  std::optional<ProfileIndex> index;  // a large one: where its sections lie
  UniqueFd fd;                        // and the file they lie in
  std::string sectionName;            // the sections last read from it, upper-cased
  IniDocument sections;
};

bool SameFile(const CachedFile& c, const struct stat& st) {
  return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
         c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

struct RunCaches::Profiles {
  std::unordered_map<std::string, CachedFile> files;      // by the path given
  std::unordered_map<std::string, std::string> resolved;  // given path -> path on disk
};

namespace {

const IniDocument& EmptyDocument() {
  static const IniDocument empty;
  return empty;
}

// A file with a byte-order mark is decoded whole, never indexed.
bool StartsWithMark(int fd) {
  char head[3];
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  return IniFileText(std::string_view(head, n > 0 ? static_cast<size_t>(n) : 0)).encoding() !=
         IniEncoding::kAnsi;
}

// The file as it is now, parsed: kept in the run's caches, or, while no
// run keeps any, in scratch for this one reading. Null for a missing or
// unreadable file, which reads as an empty one.
CachedFile* Load(const std::string& given, RunCaches::Profiles* scratch) {
  RunCaches* run = RunCaches::Current();
  RunCaches::Profiles& kept = run ? run->profiles() : *scratch;
  auto& cache = kept.files;
  auto& resolved = kept.resolved;

  struct stat st;
  std::string path = given;
  if (::stat(path.c_str(), &st) != 0) {
    auto known = resolved.find(given);
    path = known != resolved.end() ? known->second : ResolveCase(given);
    if (::stat(path.c_str(), &st) != 0 && ::stat((path = ResolveCase(given)).c_str(), &st) != 0) {
      cache.erase(given);
      return nullptr;
    }
    resolved[given] = path;
  }
  if (!S_ISREG(st.st_mode)) return nullptr;

  auto it = cache.find(given);
  if (it != cache.end() && SameFile(it->second, st)) return &it->second;

  cache.erase(given);
  // Not blocking, and checked again once open: a pipe put in the file's
  // place meanwhile must not hang the reading.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  CachedFile& entry = cache[given];  // a fresh one: the old was dropped above
  bool read;
  if (st.st_size >= kIndexFrom && !StartsWithMark(fd.get())) {
    entry.index = ProfileIndex::Build(fd.get());
    entry.fd.reset(fd.release());
    read = entry.index.has_value();
  } else {
    std::string text;
    read = ReadAll(fd.get(), st, &text);
    const IniFileText file(text);
    entry.doc = IniDocument::Parse(file.text(), file.charset());
  }
  if (!read) {
    cache.erase(given);
    return nullptr;
  }
  entry.path = path;
  entry.dev = st.st_dev;
  entry.ino = st.st_ino;
  entry.size = st.st_size;
  entry.mtime = st.st_mtim;
  return &entry;
}

// What a reading of the section looks at: the whole file, or for a large
// one the sections of that name.
const IniDocument& DocumentFor(const std::string& given, const std::string& section,
                               RunCaches::Profiles* scratch) {
  CachedFile* file = Load(given, scratch);
  if (!file) return EmptyDocument();
  if (!file->index) return file->doc;
  std::string upper = AnsiUpperCase(TrimBlanks(section));
  if (file->sectionName != upper || upper.empty()) {
    file->sections = file->index->SectionsNamed(file->fd.get(), section);
    file->sectionName = std::move(upper);
  }
  return file->sections;
}

}  // namespace

RunCaches::Profiles& RunCaches::profiles() {
  if (!profiles_) profiles_ = std::make_shared<Profiles>();
  return *profiles_;
}

void ForgetLoadedProfile(const std::string& path, const struct stat* replaced) {
  RunCaches* run = RunCaches::Current();
  if (!run) return;
  std::erase_if(run->profiles().files, [&](const auto& cached) {
    const CachedFile& file = cached.second;
    return file.path == path ||
           (replaced && file.dev == replaced->st_dev && file.ino == replaced->st_ino);
  });
}

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def) {
  RunCaches::Profiles scratch;
  return ReadIniValue(DocumentFor(path, section, &scratch), section, key, def);
}

bool ProfileSectionExists(const std::string& path, const std::string& section) {
  RunCaches::Profiles scratch;
  return IniSectionListsAKey(DocumentFor(path, section, &scratch), section);
}

}  // namespace platform
