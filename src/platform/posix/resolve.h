#pragma once
#include <sys/stat.h>

#include <string>

namespace platform {

/// The path as it exists on disk, matched one component at a time: a name
/// spelled exactly so is taken first; only when there is none, the one name
/// equal to it without regard to letter case. Where two or more are equal
/// and none is exact, the lookup takes none of them: that component and the
/// ones after it are kept as given, as they are where nothing matches. A path
/// that begins with a folder the user named (see NamedPaths) is looked up as
/// the user spelled that folder.
std::string ResolveCase(const std::string& path);
/// The same, with *entry (unless null) the state of the entry itself (as
/// lstat gives it) where the lookup took it; st_mode 0 where it did not, or
/// found nothing.
/// *ambiguous, when asked for, tells whether the lookup stopped at a name
/// that two or more entries match: a writer must then make nothing there,
/// which would be one more such name.
std::string ResolveCase(const std::string& path, struct stat* entry, bool* ambiguous = nullptr);
/// What stat gives for a path that ResolveCase returned along with *entry:
/// the entry's own state serves unless the lookup did not take it or it is
/// a link to follow. False, as stat, when there is nothing.
bool FollowedState(const std::string& resolved, struct stat* entry);
/// Why a writer refused a path whose lookup was ambiguous.
inline constexpr const char* kAmbiguousName =
    "more than one name matches it without regard to letter case";

/// Tell the lookups of ResolveCase that this process has just made or
/// removed the entry at path (as resolved), so that a change of its own does
/// not make them read the whole directory again. Called only where the
/// changes are made, changes-posix.cpp.
void NoteEntryAdded(const std::string& path);
void NoteEntryRemoved(const std::string& path);
/// The same for an entry moved from one path to another.
void NoteEntryMoved(const std::string& from, const std::string& to);

}  // namespace platform
