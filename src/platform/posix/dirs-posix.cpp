#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "Errors.h"
#include "platform/files.h"
#include "resolve.h"

namespace platform {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Up to and including the last '/'; empty when there is none.
std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool ForceDirectories(const std::string& given) {
  if (given.empty()) throw EInOutError("Cannot create a directory: the path is empty");
  std::string dir = given;
  if (dir.back() == '/') dir.pop_back();
  // The root is always present; where drives exist the same goes for a drive
  // root ("C:"), but here a short name such as "/a" is an ordinary folder.
  if (dir.empty() || IsDirectory(ResolveCase(dir)) || DirectoryPart(dir) == dir) return true;
  if (!ForceDirectories(DirectoryPart(dir))) return false;
  // The parents exist now, so only the last component may be kept as given;
  // where several names match it, none is taken and none is added.
  bool ambiguous;
  const std::string path = ResolveCase(dir, nullptr, &ambiguous);
  if (ambiguous) return false;
  if (::mkdir(path.c_str(), 0777) != 0) return errno == EEXIST && IsDirectory(path);
  NoteEntryAdded(path);
  return true;
}

}  // namespace platform
