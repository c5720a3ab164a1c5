#include "held-win32.h"
#include "platform/files.h"
#include "save-win32.h"
#include "win32.h"

namespace platform {

namespace {

// A rename that never replaces where it can be one; across volumes a copy
// of our own, since the system's copies straight to the destination's name,
// which a kill then leaves holding part of the file. It would move a
// directory as well, which no caller means.
bool Move(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
  return ::GetLastError() == ERROR_NOT_SAME_DEVICE && MoveAcrossVolumes(from, to);
}

}  // namespace

bool MoveFileNoReplace(const std::string& from, const std::string& to, std::string* error) {
  if (IsDirectory(from)) {
    if (error) *error = "the source is a folder";
    return false;
  }
  if (Move(from, to)) return true;
  if (error) *error = SystemErrorText(::GetLastError());
  return false;
}

bool MoveFileWaiting(const std::string& from, const std::string& to,
                     const std::function<void(const std::string&)>& onHeld, std::string* error) {
  if (IsDirectory(from)) return MoveFileNoReplace(from, to, error);
  if (RetryWhileHeld([&] { return Move(from, to); }, {from, to}, onHeld)) return true;
  if (error) *error = SystemErrorText(::GetLastError());
  return false;
}

// DeleteFileA never removes a directory, nor a read-only file: its
// attribute goes first, and comes back when the file stays all the same.
bool RemoveFile(const std::string& path, std::string* error) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                        !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        (attributes & FILE_ATTRIBUTE_READONLY);
  // No attribute left is written as the normal one: a zero changes none.
  const DWORD cleared = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (readOnly) ::SetFileAttributesA(path.c_str(), cleared ? cleared : FILE_ATTRIBUTE_NORMAL);
  if (::DeleteFileA(path.c_str())) return true;
  const DWORD code = ::GetLastError();
  if (readOnly) ::SetFileAttributesA(path.c_str(), attributes);
  if (error) *error = SystemErrorText(code);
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

bool NameTaken(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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
