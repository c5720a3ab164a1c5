#pragma once
#include <string>
#include <string_view>

namespace platform {

/// Writes a whole file in one piece: a crash never leaves it half written and
/// the previous content stays until the new one is on disk. False, with the
/// system's reason in *error, when it cannot be written.
bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace platform
