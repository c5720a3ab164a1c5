#include "Errors.h"
#include "platform/files.h"
#include "platform/path.h"
#include "win32.h"

namespace platform {

// A drive root ("C:") and anything shorter counts as present, as does a path
// that is its own directory part.
bool ForceDirectories(const std::string& given, std::string* error) {
  if (given.empty()) throw EInOutError("Cannot create a directory: the path is empty");
  std::string dir = given;
  if (LastPathDelimiter(dir) + 1 == dir.size() && dir.back() == '\\') dir.pop_back();
  if (dir.size() < 3 || IsDirectory(dir) || DirectoryPartOf(dir) == dir) return true;
  if (!ForceDirectories(DirectoryPartOf(dir), error)) return false;
  if (::CreateDirectoryA(dir.c_str(), nullptr)) return true;
  const DWORD reason = ::GetLastError();
  // Made meanwhile by someone else is made all the same.
  if (IsDirectory(dir)) return true;
  if (error) *error = SystemErrorText(reason);
  return false;
}

bool DirectoryExists(const std::string& path) {
  return IsDirectory(path);
}

// RemoveDirectoryA removes a link to a folder (a junction) rather than the
// folder it leads to, and never a folder that holds anything.
bool RemoveEmptyDirectory(const std::string& path, std::string* error) {
  if (::RemoveDirectoryA(path.c_str())) return true;
  const DWORD reason = ::GetLastError();
  if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND) return true;
  if (error) *error = SystemErrorText(reason);
  return false;
}

}  // namespace platform
