#pragma once
#include <string>
#include <string_view>

namespace platform {

/// Upper-cases every letter of the system's character set (ó becomes Ó).
std::string AnsiUpperCase(std::string_view text);

}  // namespace platform
