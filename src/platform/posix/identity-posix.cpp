// Which file a path names, for the checks that must not be fooled by two
// spellings of one file (letter case, "./", "..", a folder reached twice).
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "resolve.h"

namespace platform {

namespace {

std::string Id(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

std::string FileIdentity(const std::string& given) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  const std::string resolved = ResolveCase(path, &st);
  if (st.st_mode != 0 || ::lstat(resolved.c_str(), &st) == 0) return "f" + Id(st);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  // The folder as reached, links followed: a file is made in what it leads to.
  struct stat dir;
  std::string folderId;
  if (::stat(ResolveCase(folder).c_str(), &dir) == 0 && S_ISDIR(dir.st_mode))
    folderId = "d" + Id(dir);
  else
    folderId = FileIdentity(folder);
  if (folderId.empty()) return "";
  return folderId + "/" + AnsiUpperCase(path.substr(slash + 1));
}

std::string WrittenFile(const std::string& given) {
  struct stat entry;
  const std::string path = ResolveCase(given, &entry);
  if (entry.st_mode == 0 && ::lstat(path.c_str(), &entry) != 0) return given;
  if (!S_ISLNK(entry.st_mode)) return given;
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? real.get() : given;
}

}  // namespace platform
