#pragma once
#include <sys/stat.h>

#include <string>

namespace platform {

/// Drops the parsed copies that the profile readings keep of the file a
/// writer has just put at path (as resolved) in place of the file replaced
/// (null when there was none), under whatever name they were read, so that
/// the next reading of it parses again: the new file may come back with the
/// inode, size and time of a copy it replaced. Copies of other files stay.
void ForgetLoadedProfile(const std::string& path, const struct stat* replaced);

}  // namespace platform
