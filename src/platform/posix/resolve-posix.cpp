#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "fd.h"
#include "platform/text.h"
#include "resolve.h"

namespace platform {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The first entry of dir, in byte order, equal to name under the letter rule.
std::string FindCaseVariant(const std::string& dir, const std::string& name) {
  UniqueDir handle(opendir(dir.empty() ? "." : dir.c_str()));
  if (!handle) return {};
  std::string wanted = AnsiUpperCase(name);
  std::string best;
  while (dirent* entry = readdir(handle.get())) {
    std::string candidate = entry->d_name;
    if (AnsiUpperCase(candidate) != wanted) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  return best;
}

}  // namespace

std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string resolved;
  size_t pos = 0;
  bool found = true;  // every component so far exists
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(pos, slash - pos);
    if (found && !component.empty() && component != "." && component != "..") {
      std::string dir = resolved;
      if (!Exists(dir + component)) {
        std::string variant = FindCaseVariant(dir, component);
        if (variant.empty())
          found = false;
        else
          component = variant;
      }
    }
    resolved += component;
    if (slash < path.size()) resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

}  // namespace platform
