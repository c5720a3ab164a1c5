#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Small helpers shared by the file facilities of this platform.
namespace platform {

/// Appends everything left to read, retrying after interruptions; false on a
/// read error, or (errno EFBIG) once more than limit bytes were read.
bool ReadAll(int fd, std::string* text, size_t limit = static_cast<size_t>(-1));
/// The same for a descriptor whose state the caller has just taken, which
/// sizes the room the text is read into.
bool ReadAll(int fd, const struct stat& st, std::string* text,
             size_t limit = static_cast<size_t>(-1));

/// Writes all bytes, retrying after interruptions; false on a write error.
bool WriteAll(int fd, std::string_view bytes);

/// Opens a regular file for reading, following no symbolic link and never
/// waiting on a pipe, with its state in *st. The descriptor, or -1 with the
/// reason in *error.
int OpenRegularFile(const std::string& path, struct stat* st, std::string* error);

/// Reads fd to its end a block at a time (the same size for a file of any
/// size), handing each to block. False when a read fails (its reason in
/// *error) or block returns false (which sets *error itself).
bool ForEachBlock(int fd, const std::function<bool(std::string_view)>& block,
                  std::string* error);

/// The directory that holds path: "." for a bare name, "/" for a file in the root.
std::string DirectoryOf(const std::string& path);

// The changes to the file system made by the facilities of this platform,
// all in changes-posix.cpp, which keeps the run's caches true of them.

/// Replaces the file at path, already resolved, by the pieces written to a
/// new file beside it, as SaveFileAtomically does; old is the file's state
/// now (its owner and mode are kept), or null when there is none.
bool ReplaceFile(const std::string& path, const std::vector<std::string_view>& pieces,
                 const struct stat* old, std::string* error);

/// Makes a new file at path holding bytes, readable and writable by its
/// owner only, whole or not at all; never replaces one that is there.
bool CreatePrivateFile(const std::string& path, std::string_view bytes, std::string* error);

/// Opens path for reading without blocking, to lock it; where create is set,
/// a missing file is made empty. The descriptor, or -1 with errno.
int OpenToLock(const std::string& path, bool create);

/// Opens the run lock's file at path (resolved), never through a link and
/// without blocking, made when missing with the mode 0600. The descriptor,
/// or -1 with errno.
int OpenRunLockFile(const std::string& path);
/// Removes the run lock's file at path, as its holder lets go.
void RemoveRunLockFile(const std::string& path);

/// Makes dir (absolute) and every missing folder above it; false, with the
/// reason in *error, unless dir is a folder afterwards.
bool MakeFolders(const std::string& dir, std::string* error);

/// Flushes a directory's entries to disk, so a rename in it survives a crash.
void SyncDirectory(const std::string& directory);

}  // namespace platform
