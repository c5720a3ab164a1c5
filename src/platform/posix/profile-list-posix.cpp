#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fd.h"
#include "io.h"
#include "platform/common/profile-listing.h"
#include "platform/profile.h"
#include "resolve.h"

namespace platform {

// The file is found as the readings find it: by its name as given, else by
// its name matched without regard to case.
bool ListProfile(const std::string& path, std::vector<ProfileSection>* sections, std::string* error,
                 std::string* bytes) {
  struct stat st;
  std::string found = path;
  if (::stat(found.c_str(), &st) != 0) found = ResolveCase(path);
  // Never blocks: a FIFO in the script's place would wait for a writer.
  UniqueFd fd(::open(found.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::string text;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  if (!ReadAll(fd.get(), st, &text)) {
    *error = std::strerror(errno);
    return false;
  }
  *sections = ListProfileText(text);
  if (bytes) *bytes = std::move(text);
  return true;
}

}  // namespace platform
