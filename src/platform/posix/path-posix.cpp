#include <unistd.h>

#include <string>
#include <vector>

#include "platform/path.h"

namespace platform {

char PathDelimiter() {
  return '/';
}

// No drives here: a colon is an ordinary character.
size_t LastPathDelimiter(std::string_view path) {
  return path.rfind('/');
}

bool IsSwitchPrefix(char c) {
  return c == '-';
}

bool IsAbsoluteDirectory(std::string_view directory) {
  return !directory.empty() && directory.front() == '/';
}

bool IsRootedPath(std::string_view path) {
  return path.starts_with('/');
}

std::string ProgramFilePath(const std::string& typed) {
  return typed;
}

// Made absolute and its "." and ".." taken away by the text, never resolved
// through links: the folder is the one the caller named, not wherever a link
// in its path leads at this moment, and its parent is the parent named.
std::string FolderFromCommandLine(const std::string& typed) {
  std::string path = typed;
  if (path.empty() || path.front() != '/') {
    std::string current(4096, '\0');
    if (!::getcwd(current.data(), current.size()))
      return typed.empty() || typed.back() != '/' ? typed + '/' : typed;
    current.resize(current.find('\0'));
    path = current + "/" + path;
  }
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string folder = "/";
  for (const std::string& part : parts) folder += part + "/";
  return folder;
}

}  // namespace platform
