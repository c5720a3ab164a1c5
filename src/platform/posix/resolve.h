#pragma once
#include <string>

namespace platform {

/// The path as it exists on disk, matched one component at a time without
/// regard to letter case: the exact name first, else the first equal name in
/// byte order. Components that do not exist are kept as given.
std::string ResolveCase(const std::string& path);

/// Tell the lookups of ResolveCase that this process has just made or
/// removed the entry at path (as resolved), so that a change of its own does
/// not make them read the whole directory again.
void NoteEntryAdded(const std::string& path);
void NoteEntryRemoved(const std::string& path);

}  // namespace platform
