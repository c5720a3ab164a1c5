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

}  // namespace platform
