/*
 * Cuts paths as text, without looking at the disk. The two Extract functions split at the same
 * delimiter, so their results joined give the path back. The ".." checks share ForEachPart, which
 * also splits at '/'.
 */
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

namespace {

// Calls part for every part of the path between separators, empty ones too.
template <typename Part>
void ForEachPart(std::string_view path, Part part) {
  const std::string separators = {platform::PathDelimiter(), '/'};
  // With <=, "a/" yields "a" and then an empty part; after the last part start is size + 1, which
  // ends the loop.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    part(path.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

bool ClimbsOut(std::string_view path) {
  int depth = 0;
  bool out = false;
  ForEachPart(path, [&](std::string_view part) {
    // "a/../b" counts 1, 0, 1 and stays inside; "a/../../b" reaches -1, and out then stays true
    // whatever follows.
    if (part == "..")
      out = out || --depth < 0;
    else if (!part.empty() && part != ".")
      ++depth;
  });
  return out;
}

bool HasParentPart(std::string_view path) {
  bool found = false;
  ForEachPart(path, [&](std::string_view part) { found = found || part == ".."; });
  return found;
}
