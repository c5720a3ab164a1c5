#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "fd.h"
#include "io.h"
#include "name-index.h"
#include "platform/caches.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resolve.h"

namespace platform {

namespace {

bool Exists(const std::string& path, struct stat* st) {
  if (::lstat(path.c_str(), st) == 0) return true;
  st->st_mode = 0;
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return Exists(path, &st);
}

// The entries of a directory equal to one upper-cased name.
struct CaseMatch {
  std::string name;      // the one that is; empty when none is, or several are
  bool several = false;  // two or more are: no guess is made between them
};

// What a directory holds, by upper-cased name, kept while the directory
// stays as it was read (or as this process changed it, see NoteEntryAdded):
// a name that the directory lacks in every letter case, the usual case for
// a file about to be made, is then known without reading the directory,
// which for a folder of many files would cost time per file.
struct DirectoryIndex {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  int64_t checkedAt = 0;  // when last found to match the directory, see Now
  NameHashes names;
  std::unordered_map<std::string, CaseMatch> variants;  // by upper-cased name
};

// Directories of many runs of lookups are few; a process that visits more
// than this starts afresh rather than grow without end.
constexpr size_t kMaxIndexes = 64;

// A folder as paths were last resolved in it; see RememberedFolder.
struct ResolvedFolder {
  std::string path;
  dev_t dev;
  ino_t ino;
};

}  // namespace

// What the lookups keep while a run keeps its caches: the directory indexes
// by IndexKey, the resolved folders by the folder as given.
struct RunCaches::CaseLookups {
  std::unordered_map<std::string, DirectoryIndex> indexes;
  std::unordered_map<std::string, ResolvedFolder> folders;
};

RunCaches::CaseLookups& RunCaches::caseLookups() {
  if (!caseLookups_) caseLookups_ = std::make_shared<CaseLookups>();
  return *caseLookups_;
}

namespace {

// What the run keeps for the lookups; null while no run keeps anything, when
// every lookup reads the folder.
RunCaches::CaseLookups* Kept() {
  RunCaches* run = RunCaches::Current();
  return run ? &run->caseLookups() : nullptr;
}

// One key per directory however it is written: "a/b/", "a/b" and "" (".").
std::string IndexKey(std::string dir) {
  if (dir.empty()) return ".";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool Matches(const DirectoryIndex& index, const struct stat& st) {
  return index.dev == st.st_dev && index.ino == st.st_ino &&
         index.mtime.tv_sec == st.st_mtim.tv_sec && index.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Milliseconds of a clock that only goes forward, read without a system call.
int64_t Now() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How long after its last check an index takes this process's own changes
// as the only ones. An own change stamps the index anew, so one kept up by
// own changes alone would never see what another process changed between
// its check and them, such as a second spelling of a name it knows, which
// the lookup would then take for the only one. Checked this recently, only
// a change made in the same moment goes unseen; else the directory is read
// afresh when next needed.
constexpr int64_t kOwnChangesAloneFor = 10;

void Stamp(DirectoryIndex& index, const struct stat& st) {
  index.dev = st.st_dev;
  index.ino = st.st_ino;
  index.mtime = st.st_mtim;
}

// The index of dir as the directory is now; null when it cannot be read.
// known: the directory's state just taken, if the caller has it.
DirectoryIndex* CurrentIndex(const std::string& dir, const struct stat* known) {
  RunCaches::CaseLookups* kept = Kept();
  if (!kept) return nullptr;
  const std::string key = IndexKey(dir);
  auto& indexes = kept->indexes;
  struct stat st;
  if (known)
    st = *known;
  else if (::stat(key.c_str(), &st) != 0) {
    indexes.erase(key);
    return nullptr;
  }
  auto it = indexes.find(key);
  if (it != indexes.end() && Matches(it->second, st)) {
    it->second.checkedAt = Now();
    return &it->second;
  }

  UniqueDir handle(opendir(key.c_str()));
  if (!handle) return nullptr;
  if (it == indexes.end() && indexes.size() >= kMaxIndexes) indexes.clear();
  DirectoryIndex& index = indexes[key];
  index = DirectoryIndex();
  Stamp(index, st);
  index.checkedAt = Now();
  while (dirent* entry = readdir(handle.get())) index.names.Add(AnsiUpperCase(entry->d_name));
  return &index;
}

// The entries of dir equal to name under the letter rule.
CaseMatch ReadCaseVariant(const std::string& dir, const std::string& wanted) {
  UniqueDir handle(opendir(IndexKey(dir).c_str()));
  if (!handle) return {};
  CaseMatch match;
  while (dirent* entry = readdir(handle.get())) {
    if (AnsiUpperCase(entry->d_name) != wanted) continue;
    if (match.name.empty() && !match.several) {
      match.name = entry->d_name;
    } else {
      match.name.clear();
      match.several = true;
    }
  }
  return match;
}

// Asked only once the name itself is known to be missing from dir.
CaseMatch FindCaseVariant(const std::string& dir, const std::string& name,
                          const struct stat* dirState = nullptr) {
  const std::string wanted = AnsiUpperCase(name);
  DirectoryIndex* index = CurrentIndex(dir, dirState);
  if (!index) return ReadCaseVariant(dir, wanted);
  if (!index->names.MayContain(wanted)) return {};
  auto known = index->variants.find(wanted);
  if (known != index->variants.end()) return known->second;
  CaseMatch found = ReadCaseVariant(dir, wanted);
  index->variants.emplace(wanted, found);
  return found;
}

// Brings a kept index up to date with changes this process has just made to
// entries of one directory. A change that another process made in the same
// moment (kOwnChangesAloneFor) may go unseen until the directory changes
// again without this process knowing of it.
struct EntryChange {
  std::string name;
  bool added;
};

void NoteEntryChanges(const std::string& dir, const std::vector<EntryChange>& changes) {
  RunCaches::CaseLookups* kept = Kept();
  if (!kept) return;
  auto& indexes = kept->indexes;
  auto it = indexes.find(IndexKey(dir));
  if (it == indexes.end()) return;
  struct stat st;
  if (Now() - it->second.checkedAt > kOwnChangesAloneFor || ::stat(it->first.c_str(), &st) != 0) {
    indexes.erase(it);
    return;
  }
  for (const EntryChange& change : changes) {
    const std::string upper = AnsiUpperCase(change.name);
    if (change.added)
      it->second.names.Add(upper);
    else
      it->second.names.Remove(upper);
    it->second.variants.erase(upper);
  }
  Stamp(it->second, st);
}

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

void NoteEntryAdded(const std::string& path) {
  NoteEntryChanges(DirectoryOf(path), {{NameOf(path), true}});
}

void NoteEntryRemoved(const std::string& path) {
  NoteEntryChanges(DirectoryOf(path), {{NameOf(path), false}});
}

void NoteEntryMoved(const std::string& from, const std::string& to) {
  const std::string dir = DirectoryOf(from);
  if (dir == DirectoryOf(to)) {
    NoteEntryChanges(dir, {{NameOf(from), false}, {NameOf(to), true}});
    return;
  }
  NoteEntryRemoved(from);
  NoteEntryAdded(to);
}

namespace {

// Every component of a path resolved one at a time; see ResolveCase.
std::string ResolveEachComponent(const std::string& path, bool* ambiguous) {
  std::string resolved;
  size_t pos = 0;
  bool found = true;  // every component so far exists
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(pos, slash - pos);
    if (found && !component.empty() && component != "." && component != "..") {
      std::string dir = resolved;
      if (!Exists(dir + component)) {
        CaseMatch variant = FindCaseVariant(dir, component);
        if (variant.name.empty()) {
          found = false;
          *ambiguous = variant.several;
        } else {
          component = variant.name;
        }
      }
    }
    resolved += component;
    if (slash < path.size()) resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

// The folders that paths were last resolved in, by the folder as given: a
// run names thousands of files in a few folders, each component of which
// would otherwise be looked up again for every file. A folder is trusted as
// long as the same directory is still found at its resolved path, or an
// entry looked up in it is found there (which proves the resolved path still
// names existing folders); a case variant of one of its components made
// meanwhile by another process goes unseen, as in the directory indexes.
// Kept only while a run keeps its caches.
//
// The folder as resolved before, unchecked.
const std::string* RememberedFolder(const std::string& given) {
  RunCaches::CaseLookups* kept = Kept();
  if (!kept) return nullptr;
  auto& folders = kept->folders;
  auto it = folders.find(given);
  return it == folders.end() ? nullptr : &it->second.path;
}

// The folder as resolved before, if it is still there; *st its state.
std::optional<std::string> KnownFolder(const std::string& given, struct stat* st) {
  RunCaches::CaseLookups* kept = Kept();
  if (!kept) return std::nullopt;
  auto& folders = kept->folders;
  auto it = folders.find(given);
  if (it == folders.end()) return std::nullopt;
  if (::stat(it->second.path.c_str(), st) == 0 && S_ISDIR(st->st_mode) &&
      st->st_dev == it->second.dev && st->st_ino == it->second.ino)
    return it->second.path;
  folders.erase(it);
  return std::nullopt;
}

// The folder resolved, with its trailing '/', and *st its state; empty when
// some component of it does not exist.
std::string ResolveFolder(const std::string& given, struct stat* st) {
  if (std::optional<std::string> known = KnownFolder(given, st)) return *known;
  // A folder found as written is resolved: each component exists exactly.
  std::string resolved = given;
  if (::stat(resolved.c_str(), st) != 0 || !S_ISDIR(st->st_mode)) {
    bool ambiguous = false;
    resolved = ResolveEachComponent(given, &ambiguous);
    if (::stat(resolved.c_str(), st) != 0 || !S_ISDIR(st->st_mode)) return {};
  }
  if (RunCaches::CaseLookups* kept = Kept()) {
    auto& folders = kept->folders;
    if (folders.size() >= kMaxIndexes) folders.clear();
    folders[given] = {resolved, st->st_dev, st->st_ino};
  }
  return resolved;
}

}  // namespace

namespace {

// The NamedPaths that live, the latest last. The run owns its own; the file
// functions that look paths up here are handed no run, so the object makes
// itself known while it lives. A global that stays, outside the run's caches:
// it is no cache but what the user named, which every lookup must honour
// whether or not caches are kept, so that the plain path stays the correct one.
std::vector<const NamedPaths*>& LivingNamedPaths() {
  static std::vector<const NamedPaths*> living;
  return living;
}

std::string Resolve(const std::string& path, struct stat* entry, bool* ambiguous) {
  entry->st_mode = 0;
  *ambiguous = false;
  if (path.empty()) return path;
  // A folder named without its trailing '/', as it is before its files are.
  struct stat folderState;
  if (std::optional<std::string> known = KnownFolder(path + '/', &folderState))
    return known->substr(0, known->size() - 1);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
    return Exists(path, entry) ? path : ResolveEachComponent(path, ambiguous);
  const std::string given = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  const bool special = name == "." || name == "..";
  // An entry found in a remembered folder proves the folder is still there,
  // so the folder then needs no check of its own.
  const std::string* remembered = special ? nullptr : RememberedFolder(given);
  std::string lookedFor;  // where the entry was found missing
  if (remembered) {
    lookedFor = *remembered + name;
    if (Exists(lookedFor, entry)) return lookedFor;
  }
  const std::string folder = ResolveFolder(given, &folderState);
  if (folder.empty()) return Exists(path, entry) ? path : ResolveEachComponent(path, ambiguous);
  if (special) return folder + name;
  // A folder found under another letter case holds the entry under that one.
  if (folder + name != lookedFor && Exists(folder + name, entry)) return folder + name;
  const CaseMatch variant = FindCaseVariant(folder, name, &folderState);
  *ambiguous = variant.several;
  return folder + (variant.name.empty() ? name : variant.name);
}

// How much of path a spelling covers: all of used, or, for a path that names
// the folder used without its trailing '/', all of path; else nothing. Only
// whole components count: "/A/APP" says nothing of "/A/APPLE".
size_t Covered(const std::string& path, const std::string& used) {
  if (path.starts_with(used) &&
      (used.back() == '/' || path.size() == used.size() || path[used.size()] == '/'))
    return used.size();
  if (used.back() == '/' && path.size() + 1 == used.size() && used.starts_with(path))
    return path.size();
  return 0;
}

}  // namespace

NamedPaths::NamedPaths(std::vector<Spelling> spellings) : spellings_(std::move(spellings)) {
  LivingNamedPaths().push_back(this);
}

NamedPaths::~NamedPaths() {
  auto& living = LivingNamedPaths();
  living.erase(std::find(living.begin(), living.end(), this));
}

std::string NamedPaths::AsGiven(const std::string& path) const {
  const Spelling* best = nullptr;
  size_t covered = 0;
  for (const Spelling& s : spellings_) {
    if (s.used.empty() || s.used.size() != s.given.size()) continue;
    const size_t n = Covered(path, s.used);
    if (n > covered) {
      best = &s;
      covered = n;
    }
  }
  return best ? best->given.substr(0, covered) + path.substr(covered) : path;
}

std::string ResolveCase(const std::string& path, struct stat* entry, bool* ambiguous) {
  struct stat unasked;
  bool stopped;
  const auto& named = LivingNamedPaths();
  const std::string resolved = Resolve(named.empty() ? path : named.back()->AsGiven(path),
                                       entry ? entry : &unasked, &stopped);
  if (ambiguous) *ambiguous = stopped;
  return resolved;
}

std::string ResolveCase(const std::string& path) {
  struct stat entry;
  return ResolveCase(path, &entry);
}

bool FollowedState(const std::string& resolved, struct stat* entry) {
  if (entry->st_mode != 0 && !S_ISLNK(entry->st_mode)) return true;
  return ::stat(resolved.c_str(), entry) == 0;
}

}  // namespace platform
