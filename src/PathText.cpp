#include "PathText.h"

#include "platform/path.h"

std::string ExtractFilePath(std::string_view path) {
  size_t pos = platform::LastPathDelimiter(path);
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t pos = platform::LastPathDelimiter(path);
  return pos == std::string_view::npos ? std::string(path) : std::string(path.substr(pos + 1));
}

bool EndsWithDelimiter(std::string_view text) {
  return !text.empty() && text.back() == platform::PathDelimiter();
}
