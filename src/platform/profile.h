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

/// Sets one entry, creating a missing file; the file is replaced as a whole,
/// so a failure leaves it as it was. Empty texts are written as empty texts.
/// False when the file cannot be written (its directory missing, something
/// else in its place, the write refused) or the texts cannot be stored as one
/// entry (a line break, ']' in the section, '=' in the key).
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace platform
