#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>

#include "fd.h"
#include "ini-engine.h"
#include "io.h"
#include "platform/profile.h"
#include "profile-cache.h"
#include "resolve.h"

namespace platform {

namespace {

// One parsed copy per file, parsed again only when the file changed, so that
// a script of many sections is not read anew for every key.
struct CachedFile {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  IniDocument doc;
};

bool SameFile(const CachedFile& c, const struct stat& st) {
  return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
         c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

const IniDocument& EmptyDocument() {
  static const IniDocument empty;
  return empty;
}

std::unordered_map<std::string, CachedFile>& Cache() {
  static std::unordered_map<std::string, CachedFile> cache;
  return cache;
}

std::unordered_map<std::string, std::string>& ResolvedPaths() {
  static std::unordered_map<std::string, std::string> resolved;
  return resolved;
}

// A missing or unreadable file reads as an empty one.
const IniDocument& Load(const std::string& given) {
  auto& cache = Cache();
  auto& resolved = ResolvedPaths();

  struct stat st;
  std::string path = given;
  if (::stat(path.c_str(), &st) != 0) {
    auto known = resolved.find(given);
    path = known != resolved.end() ? known->second : ResolveCase(given);
    if (::stat(path.c_str(), &st) != 0 && ::stat((path = ResolveCase(given)).c_str(), &st) != 0) {
      cache.erase(given);
      return EmptyDocument();
    }
    resolved[given] = path;
  }
  if (!S_ISREG(st.st_mode)) return EmptyDocument();

  auto it = cache.find(given);
  if (it != cache.end() && SameFile(it->second, st)) return it->second.doc;

  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !ReadAll(fd.get(), &text)) {
    cache.erase(given);
    return EmptyDocument();
  }
  CachedFile& entry = cache[given];
  entry = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, IniDocument::Parse(text)};
  return entry.doc;
}

}  // namespace

void ForgetLoadedProfiles() {
  Cache().clear();
  ResolvedPaths().clear();
}

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def) {
  const IniDocument& doc = Load(path);
  const IniDocument::Section* s = doc.FindSection(section);
  if (!s) return def;
  const IniDocument::Entry* e = IniDocument::FindEntry(*s, key);
  return e && e->hasValue ? ProfileValue(e->value) : def;
}

bool ProfileSectionExists(const std::string& path, const std::string& section) {
  // The key list is asked for by the name as given: blanks around it find no section.
  if (TrimIniSpace(section).size() != section.size()) return false;
  const IniDocument::Section* s = Load(path).FindSection(section);
  return s && ListsAKey(*s);
}

}  // namespace platform
