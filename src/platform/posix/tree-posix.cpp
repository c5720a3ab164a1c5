/*
 * Lists a folder's entries with their kind, size and mode, and turns a path into its absolute form
 * even when its last parts do not exist yet. Both report failure by a false result and a text in
 * *error.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "fd.h"
#include "platform/tree.h"

namespace platform {

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  UniqueDir dir(::opendir(folder.c_str()));
  if (!dir) {
    *error = std::strerror(errno);
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before every call and tested after the loop.
    errno = 0;
    const dirent* found = ::readdir(dir.get());
    if (!found) break;
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // The entry itself: a link is one, whatever it points at.
    if (::fstatat(::dirfd(dir.get()), found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = name + ": " + std::strerror(errno);
      return false;
    }
    FolderEntry entry;
    entry.name = name;
    entry.kind = S_ISREG(st.st_mode)   ? FolderEntry::kFile
                 : S_ISDIR(st.st_mode) ? FolderEntry::kFolder
                 : S_ISLNK(st.st_mode) ? FolderEntry::kLink
                                       : FolderEntry::kOther;
    entry.size = static_cast<uint64_t>(st.st_size);
    // Keeps the permission bits with set-uid, set-gid and sticky, without the file type.
    entry.mode = st.st_mode & 07777;
    entries->push_back(std::move(entry));
  }
  if (errno != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

// Calls itself on the parent until realpath finds a folder that exists, then adds the missing
// parts on the way back.
bool RealPath(const std::string& path, std::string* real, std::string* error) {
  if (path.empty()) return RealPath(".", real, error);
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                          ::free);
  if (resolved) {
    *real = resolved.get();
    return true;
  }
  if (errno != ENOENT) {
    *error = std::strerror(errno);
    return false;
  }
  // Not there (yet): its folder resolved, then its last part as written.
  std::string rest = path;
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  const size_t slash = rest.rfind('/');
  // For "/new" the slash is at 0, so the parent is "/" and not an empty string; a bare "new" has
  // the parent ".".
  const std::string parent = slash == std::string::npos ? "." : rest.substr(0, slash ? slash : 1);
  const std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (!RealPath(parent, real, error)) return false;
  // With "new" missing, "/tmp/new/.." first resolves its parent to "/tmp/new", then is cut at the
  // last slash to "/tmp". At the root one character is kept.
  if (last == "..") {
    const size_t up = real->rfind('/');
    real->resize(up ? up : 1);
  } else if (last != "." && !last.empty()) {
    if (real->back() != '/') *real += '/';
    *real += last;
  }
  return true;
}

}  // namespace platform
