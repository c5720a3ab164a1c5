#pragma once
#include <string>

// INI (profile) files. Names are matched without regard to case; each call
// sees the file as it is at that moment.
namespace platform {

/// The value of a key with blanks and one enclosing pair of quotes removed,
/// at most 2047 characters; def when the file, section or key is missing.
std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def);

/// True when the section lists at least one key.
bool ProfileSectionExists(const std::string& path, const std::string& section);

}  // namespace platform
