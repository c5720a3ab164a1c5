#pragma once
#include <string_view>
#include <vector>

#include "platform/profile.h"

namespace platform {

/// Every section header and key line of an INI text, as ListProfile reports them.
std::vector<ProfileSection> ListProfileText(std::string_view text);

}  // namespace platform
