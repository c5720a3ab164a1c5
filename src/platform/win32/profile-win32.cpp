// INI files are read and written by the project's INI engine, as on Linux,
// so that both programs read the update script and the application's INI
// files alike. A write replaces the file whole (a new file beside it, flushed,
// then moved over it), so a kill leaves the old file or the new one, never a
// truncated one, which writing through the profile functions could.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "held-win32.h"
#include "platform/caches.h"
#include "platform/common/ini-edit.h"
#include "platform/common/ini-file.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "win32.h"

namespace platform {

namespace {

// A name without any folder is looked for in the Windows folder, as the
// profile functions look for it; any other path is used as the system takes
// it (a relative one from the current folder).
std::string ProfilePath(const std::string& path) {
  if (path.empty() || path.find_first_of("\\/:") != std::string::npos) return path;
  char windows[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryA(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return path;
  std::string full(windows, n);
  if (full.back() != '\\') full += '\\';
  return full + path;
}

// What the file holds now. A missing file is an empty one; anything that
// is no file on a disk, or cannot be read, is not read.
struct CurrentFile {
  bool exists = false;
  BY_HANDLE_FILE_INFORMATION info{};
  std::string bytes;
};

enum class Reading { kRead, kMissing, kFailed };

Reading ReadCurrent(const std::string& path, CurrentFile* file) {
  UniqueHandle handle(::CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Reading::kMissing : Reading::kFailed;
  }
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(handle.get(), &file->info))
    return Reading::kFailed;
  file->exists = true;
  const uint64_t size = uint64_t{file->info.nFileSizeHigh} << 32 | file->info.nFileSizeLow;
  file->bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < file->bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(file->bytes.size() - done, 1 << 24));
    DWORD got = 0;
    if (!::ReadFile(handle.get(), file->bytes.data() + done, chunk, &got, nullptr)) {
      return Reading::kFailed;
    }
    if (got == 0) break;  // shorter than it was a moment ago
    done += got;
  }
  file->bytes.resize(done);
  return Reading::kRead;
}

// One parsed copy per file, parsed again only when the file changed, so that
// a script of many sections is not read anew for every key. Whether it
// changed is told by what the file's name gives without opening it (size,
// last write, creation): an open, and a query of the file's volume, cost
// Wine a dozen calls of its server, which made a reading of a long script
// slow. Every write of a file changes its time; only a file moved in place
// with the same size and last write time to the 100 ns goes unseen. The
// name is asked for as the folders spell it: the run hands paths over
// upper-cased, which Wine finds only by listing every folder on the way.
struct CachedFile {
  std::string spelled;
  DWORD sizeHigh = 0, sizeLow = 0;
  FILETIME written{}, created{};
  IniDocument doc;
};

bool SameFile(const CachedFile& c, const WIN32_FILE_ATTRIBUTE_DATA& now) {
  return c.sizeHigh == now.nFileSizeHigh && c.sizeLow == now.nFileSizeLow &&
         ::CompareFileTime(&c.written, &now.ftLastWriteTime) == 0 &&
         ::CompareFileTime(&c.created, &now.ftCreationTime) == 0;
}

}  // namespace

struct RunCaches::Profiles {
  std::unordered_map<std::string, CachedFile> files;  // by the path as the system takes it
};

namespace {

const IniDocument& EmptyDocument() {
  static const IniDocument empty;
  return empty;
}

// The path with every part as its folder spells it, as the system names
// the open file; as given when that cannot be told.
std::string SpelledAsStored(const std::string& path) {
  UniqueHandle file(::CreateFileA(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  char spelled[MAX_PATH * 4];
  const DWORD n = file.valid() ? ::GetFinalPathNameByHandleA(file.get(), spelled, sizeof spelled,
                                                             FILE_NAME_NORMALIZED)
                               : 0;
  return n > 0 && n < sizeof spelled ? std::string(spelled, n) : path;
}

// What the name gives of a file; false for none, and for a folder.
bool InfoOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* info) {
  return ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, info) &&
         !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file as it is now, parsed: kept in the run's caches, or, while no run
// keeps any, in scratch for this one reading. A missing or unreadable file
// reads as an empty one.
const IniDocument& DocumentFor(const std::string& given, RunCaches::Profiles* scratch) {
  const std::string path = ProfilePath(given);
  RunCaches* run = RunCaches::Current();
  auto& cache = (run ? run->profiles() : *scratch).files;
  auto it = cache.find(path);
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!InfoOf(it != cache.end() ? it->second.spelled : path, &info)) {
    cache.erase(path);
    return EmptyDocument();
  }
  if (it != cache.end() && SameFile(it->second, info)) return it->second.doc;
  cache.erase(path);
  CurrentFile current;
  if (ReadCurrent(path, &current) != Reading::kRead) return EmptyDocument();
  const IniFileText file(current.bytes);
  CachedFile& entry = cache[path];
  entry.spelled = SpelledAsStored(path);
  entry.sizeHigh = current.info.nFileSizeHigh;
  entry.sizeLow = current.info.nFileSizeLow;
  entry.written = current.info.ftLastWriteTime;
  entry.created = current.info.ftCreationTime;
  entry.doc = IniDocument::Parse(file.text(), file.charset());
  return entry.doc;
}

// How long a write waits for another run writing the same file.
constexpr DWORD kTurnWaitMs = 5000;

// Runs writing one file take turns: its read, change and replace happen
// while this process holds a mutex named after the file's full path, so that
// two runs at once lose no entry. The lock cannot lie on the file itself: a
// file held open cannot be relied on to be replaceable by a move, and a lock
// file of its own would be left beside it. The system releases the mutex of
// a run that dies. Without any mutex (none can be made) the write goes on
// alone, as it did before turns were taken.
class WriteTurn {
 public:
  explicit WriteTurn(const std::string& path) : mutex_(PathMutex("ini", path, nullptr)) {
    if (!mutex_.valid()) return;
    const DWORD waited = ::WaitForSingleObject(mutex_.get(), kTurnWaitMs);
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~WriteTurn() {
    if (owned_) ::ReleaseMutex(mutex_.get());
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

  /// False when another run kept the file for longer than the wait.
  bool taken() const { return owned_ || !mutex_.valid(); }

 private:
  UniqueHandle mutex_;
  bool owned_ = false;
};

}  // namespace

RunCaches::Profiles& RunCaches::profiles() {
  if (!profiles_) profiles_ = std::make_shared<Profiles>();
  return *profiles_;
}

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def) {
  RunCaches::Profiles scratch;
  return ReadIniValue(DocumentFor(path, &scratch), section, key, def);
}

bool ProfileSectionExists(const std::string& path, const std::string& section) {
  RunCaches::Profiles scratch;
  return IniSectionListsAKey(DocumentFor(path, &scratch), section);
}

bool WriteProfileString(const std::string& given, const std::string& section,
                        const std::string& key, const std::string& value, std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  const std::string path = ProfilePath(given);
  const WriteTurn turn(path);
  if (!turn.taken())
    return fail(path + " stayed locked by another run for " + std::to_string(kTurnWaitMs / 1000) +
                " s");
  // A file that another process keeps open without sharing its reading is
  // waited for, as its replace is.
  CurrentFile current;
  Reading reading = Reading::kFailed;
  RetryWhileHeld(
      [&] {
        current = CurrentFile();
        reading = ReadCurrent(path, &current);
        return reading != Reading::kFailed;
      },
      {path});
  if (reading == Reading::kFailed) {
    // A handle to something else than a file on a disk fails with no code.
    const DWORD code = ::GetLastError();
    return fail("cannot read " + path + (code ? ": " + SystemErrorText(code) : std::string()));
  }
  // A read-only file cannot be opened for writing, so the profile functions
  // never write it; the system may still let a move replace it.
  if (current.exists && (current.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    return fail(SystemErrorText(ERROR_ACCESS_DENIED));
  const std::optional<std::string> updated =
      SetIniFileEntry(current.bytes, section, key, value, kWindowsNewFileLineEnd);
  if (!updated) return fail(kEntryNotStorable);
  std::string error;
  const bool saved = SaveFileAtomically(path, *updated, &error);
  if (RunCaches* run = RunCaches::Current()) run->profiles().files.erase(path);
  return saved || fail(error);
}

std::string_view NewFileLineEnd() {
  return kWindowsNewFileLineEnd;
}

}  // namespace platform
