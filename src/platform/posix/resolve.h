#pragma once
#include <sys/stat.h>

#include <string>

namespace platform {

/// The path as it exists on disk, matched one component at a time without
/// regard to letter case: the exact name first, else the first equal name in
/// byte order. Components that do not exist are kept as given.
std::string ResolveCase(const std::string& path);
/// The same, with *entry the state of the entry itself (as lstat gives it)
/// where the lookup took it; st_mode 0 where it did not, or found nothing.
std::string ResolveCase(const std::string& path, struct stat* entry);
/// What stat gives for a path that ResolveCase returned along with *entry:
/// the entry's own state serves unless the lookup did not take it or it is
/// a link to follow. False, as stat, when there is nothing.
bool FollowedState(const std::string& resolved, struct stat* entry);

/// Tell the lookups of ResolveCase that this process has just made or
/// removed the entry at path (as resolved), so that a change of its own does
/// not make them read the whole directory again.
void NoteEntryAdded(const std::string& path);
void NoteEntryRemoved(const std::string& path);
/// The same for an entry moved from one path to another.
void NoteEntryMoved(const std::string& from, const std::string& to);

}  // namespace platform
