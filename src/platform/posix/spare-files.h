#pragma once
#include <sys/stat.h>

#include <string>

#include "fd.h"

// Files that replaces keep, while a ProfileWriteBatch lives, to write the
// next text of the same file over: on a disk that hands every freed block
// back to the device at once, freeing the replaced file is most of what a
// replace costs. Only this process's own replaces make and use them, one
// thread at a time.
namespace platform {

/// True while a batch lives.
bool SparesWanted();

/// The spare kept for the file at path, opened for writing over and taken
/// out of the keeping, with its name in *name; invalid when there is none,
/// or when its name no longer holds the very file that was kept (that file
/// is then left alone).
UniqueFd TakeSpare(const std::string& path, std::string* name);

/// Keeps the file now named name, which had the state kept, as the spare of
/// the file at path.
void KeepSpare(const std::string& path, const std::string& name, const struct stat& kept);

/// Removes every spare still kept, each only while its name holds it.
void RemoveSpares();

}  // namespace platform
