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

}  // namespace platform
