#pragma once
#include <string>

namespace platform {

/// The path as it exists on disk, matched one component at a time without
/// regard to letter case: the exact name first, else the first equal name in
/// byte order. Components that do not exist are kept as given.
std::string ResolveCase(const std::string& path);

}  // namespace platform
