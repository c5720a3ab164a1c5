#pragma once

namespace platform {

/// Drops every parsed copy that the profile readings keep, so that the next
/// reading parses again. A writer calls it: a replaced file may come back
/// with the inode, size and time of the copy it replaced.
void ForgetLoadedProfiles();

}  // namespace platform
