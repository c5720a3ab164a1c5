// The state folder of a Linux machine: /var/lib/upd, or UPD_STATE_DIR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fd.h"
#include "platform/state.h"

namespace platform {

std::string StateFolderPlace() {
  const char* named = std::getenv("UPD_STATE_DIR");
  std::string folder = named && *named ? named : "/var/lib/upd";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool OpenStateFolder(bool create, std::string* folder, std::string* error) {
  const std::string path = StateFolderPlace();
  // Made for root alone; mkdir never follows a link in the name's place.
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "the state folder " + path + " cannot be made: " + std::strerror(errno);
    return false;
  }
  // The folder itself, never one a link leads to: whoever may change the
  // link would choose where the state lies.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!create && !fd.valid() && errno == ENOENT) {  // made by the first run that needs it
    *folder = path + "/";
    return true;
  }
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    *error = "the state folder " + path + " cannot be used: " +
             (errno == ELOOP || errno == ENOTDIR ? "it is no folder" : std::strerror(errno));
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    *error = "the state folder " + path + " belongs to another user (uid " +
             std::to_string(st.st_uid) + ")";
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    *error = "the state folder " + path + " may be written by others than its owner";
    return false;
  }
  *folder = path + "/";
  return true;
}

}  // namespace platform
