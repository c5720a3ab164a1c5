#include "platform/path.h"
#include "win32.h"

namespace platform {

char PathDelimiter() {
  return '\\';
}

// Walks from the start, so that the second byte of a double-byte character,
// which may have the code of '\\', is never taken for a delimiter.
size_t LastPathDelimiter(std::string_view path) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (::IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size())
      ++i;
    else if (c == '\\' || c == ':')
      last = i;
  }
  return last;
}

std::string DirectoryPartOf(std::string_view path) {
  const size_t cut = LastPathDelimiter(path);
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

bool IsSwitchPrefix(char c) {
  return c == '-' || c == '/';
}

// A drive ("C:\PROG\", "C:") stands as it is, and so does the bare root
// "\". Any other directory lies below the application directory, however
// short: "A\" and "AB\" as much as "SUB\". "\SUB\" and "\\SERVER\SHARE\" do too,
// as they always have: the doubled backslash that joining makes is read by
// the system as one.
bool IsAbsoluteDirectory(std::string_view directory) {
  return directory == "\\" || (directory.size() >= 2 && directory[1] == ':');
}

bool IsRootedPath(std::string_view path) {
  return path.starts_with('\\') || path.starts_with('/') || (path.size() >= 2 && path[1] == ':');
}

// GetFullPathNameA reads '/' as '\\' itself; the text is turned first all
// the same, so that a path it refuses is cut at the same place.
std::string ProgramFilePath(const std::string& typed) {
  std::string path = typed;
  for (size_t i = 0; i < path.size(); ++i) {
    if (::IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size())
      ++i;
    else if (path[i] == '/')
      path[i] = '\\';
  }
  // A bare name names no folder: the application's is the default one.
  if (LastPathDelimiter(path) == std::string::npos) return path;
  std::string full(MAX_PATH, '\0');
  DWORD n = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return full;
}

std::string FolderFromCommandLine(const std::string& typed) {
  // A folder named bare ("update") lies in the current folder: a delimiter
  // at its end lets ProgramFilePath make it full.
  std::string folder = typed.empty() ? std::string(".\\") : typed;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  folder = ProgramFilePath(folder);
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace platform
