#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Writes a whole file in one piece: a crash never leaves it half written and
/// the previous content stays until the new one is on disk. False, with the
/// system's reason in *error, when it cannot be written.
bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error);
/// The same for content in pieces, written one after the other.
bool SaveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                        std::string* error);

/// Moves a file (not a directory), across file systems too; never replaces; false: source stays.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

/// Deletes one file, never a directory; false leaves it in place.
bool RemoveFile(const std::string& path);

/// Local last-write time as FAT date<<16 | time; -1: missing, no file, or outside 1980..2107.
int32_t FileAge(const std::string& path);

/// Makes every missing directory, parents first; false on a failure; EInOutError for "".
bool ForceDirectories(const std::string& directory);

}  // namespace platform
