#pragma once
#include <string_view>
#include <vector>

#include "platform/profile.h"

namespace platform {

/// Every section header and key line of an INI file's bytes, read as the
/// readings read them, as ListProfile reports them.
std::vector<ProfileSection> ListProfileText(std::string_view bytes);

}  // namespace platform
