#include <cctype>
#include <cstring>

#include "platform/files.h"
#include "win32.h"

namespace platform {

namespace {

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A name GetTempFileNameA gives with the prefix "upd": the prefix, one to
// four hexadecimal digits, ".tmp".
bool IsTemporaryName(const char* name) {
  size_t digits = 0;
  if (::_strnicmp(name, "upd", 3) != 0) return false;
  while (std::isxdigit(static_cast<unsigned char>(name[3 + digits]))) ++digits;
  return digits >= 1 && digits <= 4 && ::_stricmp(name + 3 + digits, ".tmp") == 0;
}

// The temporary files that a run cut short left in the folder: killed, or
// the power cut, before the move. One that a writer has open is in use and
// does not go: it is opened without leave to delete it. (Between its
// closing and its move another run may take it; that run's move then
// fails, and the target keeps its old content.)
void RemoveLeftoverTemporaries(const std::string& directory) {
  const std::string folder =
      directory.back() == '\\' || directory.back() == '/' ? directory : directory + "\\";
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "upd*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryName(found.cFileName))
      ::DeleteFileA((folder + found.cFileName).c_str());
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
}

}  // namespace

// A temporary file beside the target, written and flushed, then moved over
// the target in one step, written through to the disk. The leftovers of
// earlier runs go first.
bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  return SaveFileAtomically(path, std::vector<std::string_view>{bytes}, error);
}

bool SaveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                        std::string* error) {
  const std::string part = DirectoryPartOf(path);
  const std::string directory = part.empty() ? std::string(".") : part;
  RemoveLeftoverTemporaries(directory);
  char temp[MAX_PATH];
  if (!::GetTempFileNameA(directory.c_str(), "upd", 0, temp)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  auto fail = [&] {
    *error = SystemErrorText(::GetLastError());
    ::DeleteFileA(temp);
    return false;
  };
  {
    UniqueHandle file(::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return fail();
    for (std::string_view piece : pieces)
      if (!WriteAll(file.get(), piece)) return fail();
    if (!::FlushFileBuffers(file.get())) return fail();
  }
  // What a user would miss of the file replaced: it stays hidden, a system
  // file, marked for the backup or left out of the index. A read-only one
  // is not replaced: the move fails, as writing into it would.
  const DWORD old = ::GetFileAttributesA(path.c_str());
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (old != INVALID_FILE_ATTRIBUTES && (old & kKept) && !::SetFileAttributesA(temp, old & kKept))
    return fail();
  if (!::MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail();
  return true;
}

bool WriteFileSynced(const std::string& path, std::string_view bytes, bool append,
                     std::string* error) {
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
  LARGE_INTEGER zero{};
  if (!file.valid() || (append && !::SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) ||
      !WriteAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  return true;
}

// MoveFileA never replaces and moves across volumes too; it would move a
// directory as well, which no caller means.
bool MoveFileNoReplace(const std::string& from, const std::string& to, std::string* error) {
  if (IsDirectory(from)) {
    if (error) *error = "the source is a folder";
    return false;
  }
  if (::MoveFileA(from.c_str(), to.c_str())) return true;
  if (error) *error = SystemErrorText(::GetLastError());
  return false;
}

// DeleteFileA never removes a directory.
bool RemoveFile(const std::string& path, std::string* error) {
  if (::DeleteFileA(path.c_str())) return true;
  if (error) *error = SystemErrorText(::GetLastError());
  return false;
}

namespace {

// The directory entry of a file, as the system lists it. A pattern names no
// one file.
bool FindFile(const std::string& path, WIN32_FIND_DATAA* found) {
  if (path.find_first_of("*?") != std::string::npos) return false;
  HANDLE search = ::FindFirstFileA(path.c_str(), found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return !(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int32_t FileAge(const std::string& path) {
  WIN32_FIND_DATAA found;
  if (!FindFile(path, &found)) return -1;
  FILETIME local;
  SYSTEMTIME when;
  WORD date, time;
  if (!::FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) ||
      !::FileTimeToSystemTime(&local, &when))
    return -1;
  // Only the years seven bits hold: Windows refuses the others, Wine's
  // FileTimeToDosDateTime wraps them round into another date.
  if (when.wYear < 1980 || when.wYear > 2107 || !::FileTimeToDosDateTime(&local, &date, &time))
    return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time);
}

// Also for a time stamp that the FAT format cannot hold.
bool FileExists(const std::string& path) {
  WIN32_FIND_DATAA found;
  return FindFile(path, &found);
}

bool NamesCollide(const std::string&) {
  return false;
}

// The file system matches names without regard to case: a path as the run
// uses it names the same file as the user's spelling of it.
NamedPaths::NamedPaths(std::vector<Spelling> spellings) : spellings_(std::move(spellings)) {}

NamedPaths::~NamedPaths() = default;

std::string NamedPaths::AsGiven(const std::string& path) const {
  return path;
}

}  // namespace platform
