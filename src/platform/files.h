#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hash.h"

namespace platform {

/// Writes a whole file in one piece: a crash never leaves it half written and
/// the previous content stays until the new one is on disk. False, with the
/// system's reason in *error, when it cannot be written.
bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error);
/// The same for content in pieces, written one after the other.
bool SaveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                        std::string* error);

/// Writes bytes into the file at path, made when missing, readable by its
/// owner alone (it may hold what other files held): at its end with
/// append, else in place of what it held; then makes them durable, and the
/// file's name with them when it was made. A crash may leave the bytes in part
/// (callers that need whole-or-nothing use SaveFileAtomically). False, with
/// the system's reason in *error, when it cannot be written.
bool WriteFileSynced(const std::string& path, std::string_view bytes, bool append,
                     std::string* error);
/// Reads a whole regular file once, through one open handle. False, with
/// the system's reason in *error, when it is missing, cannot be read or is
/// no regular file (a pipe in its place is refused, not waited on), or holds
/// more than limit bytes, which is told before anything is read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   size_t limit = static_cast<size_t>(-1));

/// Reads a regular file once, from start to end, through one handle that
/// follows no symbolic link, handing each block read (the same size for a
/// file of any size) to block. False, with the reason in *error, when the
/// file cannot be opened or read, is no regular file, or block returns false
/// (which sets *error itself).
bool ReadFileBlocks(const std::string& path,
                    const std::function<bool(std::string_view)>& block, std::string* error);

/// Copies a regular file, read as ReadFileBlocks reads it and each block
/// handed to block as it is written, into a new file at to, which it never
/// replaces. The copy takes the file's permission bits (on Windows its
/// read-only, hidden and system attributes). A failure removes the new file.
bool CopyToNewFile(const std::string& from, const std::string& to,
                   const std::function<bool(std::string_view)>& block, std::string* error);

/// Moves a file (not a directory), across file systems too; never replaces;
/// false, with the system's reason in *error when asked: the source stays.
bool MoveFileNoReplace(const std::string& from, const std::string& to,
                       std::string* error = nullptr);

/// MoveFileNoReplace, waiting for a file that another process holds open so
/// that it cannot move (on Windows; on Linux an open file moves): tried again
/// every half second for 10 s at most, and onHeld hears once the path of
/// the file found held.
bool MoveFileWaiting(const std::string& from, const std::string& to,
                     const std::function<void(const std::string&)>& onHeld,
                     std::string* error = nullptr);

/// A new file put in place as a copy, for a run that must not trust the
/// folder the file comes from (a privileged run on a folder that others
/// fill): what is checked is what is installed, and nothing of the source
/// (its owner, a link, a name swapped meanwhile) reaches the copy.
class FileCopy {
 public:
  FileCopy();
  ~FileCopy();  // removes the copy unless it took its name
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;

  /// Opens from once, refusing a symbolic link (any reparse point on
  /// Windows) and anything but a regular file, and copies its bytes through
  /// that one handle into a new temporary file beside to, hashing them as
  /// they are written; the copy is then durable. It belongs to the run's
  /// user and has from's permission bits less setuid, setgid and write for
  /// group and others; on Windows the security that to's folder passes on.
  /// False, with the reason in *error, with nothing left behind.
  bool Make(const std::string& from, const std::string& to, std::string* error);
  /// The SHA-256 of the bytes copied, once made.
  const Sha256Digest& digest() const;
  /// Gives the copy the name to, never replacing; false, with the reason in
  /// *error, when it cannot (the copy is then removed when this goes).
  bool Place(std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Deletes one file, never a directory, a read-only one too (only files the
/// run owns are deleted); false, with the system's reason in *error when
/// asked, leaves it in place as it was.
bool RemoveFile(const std::string& path, std::string* error = nullptr);

/// Makes a file's data and state durable (fsync, FlushFileBuffers); false,
/// with the system's reason in *error, when that fails.
bool SyncFile(const std::string& path, std::string* error);

/// Makes a file's data durable (fdatasync; on Windows FlushFileBuffers),
/// which costs little for a file whose data is on disk already; false, with
/// the system's reason in *error, when that fails.
bool SyncFileData(const std::string& path, std::string* error);

/// Makes a folder's entries durable: the names made, moved and removed in
/// it survive a power cut (fsync of the folder; on Windows
/// FlushFileBuffers of it). False, with the system's reason in *error.
bool SyncFolder(const std::string& folder, std::string* error);

/// Makes the data of every file on the file system that holds folder
/// durable at once (syncfs), which costs one flush however many files there
/// are. False where no such call is offered or it proves nothing (Windows,
/// a FUSE file system), or with the system's reason in *error: the caller
/// then syncs each file it needs.
bool SyncFileSystem(const std::string& folder, std::string* error);

/// What names a file, whatever the path's spelling: equal for two paths
/// exactly when they name one file (a link at the path is itself, not what
/// it leads to). For a file that exists, its device and number (on Windows
/// its volume and file index); for one still to be made, the identity of
/// the nearest folder above it that exists and the rest of the path with its
/// letters folded as the system's lookups fold them. Empty when no part of
/// the path can be found.
std::string FileIdentity(const std::string& path);

/// The file a write to path changes: where a symbolic link at path leads
/// (the link stays), else path itself.
std::string WrittenFile(const std::string& path);

/// Local last-write time as FAT date<<16 | time; -1: missing, no file, or outside 1980..2107.
int32_t FileAge(const std::string& path);

/// True when path names a file (through links), not a directory; whatever
/// its time stamp, which FileAge cannot always pack.
bool FileExists(const std::string& path);

/// True when anything has the name: a file, a folder, a link, even one
/// that leads nowhere, or (on Linux) two or more names that match it without
/// regard to letter case.
bool NameTaken(const std::string& path);

/// True when nothing is found at path only because two or more names match
/// a part of it without regard to letter case: the functions above take none
/// of them, and make no further one. Never where the file system matches
/// names without regard to case.
bool NamesCollide(const std::string& path);

/// Makes every missing directory, parents first; false, with the system's
/// reason in *error when asked, on a failure; EInOutError for "".
bool ForceDirectories(const std::string& directory, std::string* error = nullptr);

/// True when path names a directory (through links).
bool DirectoryExists(const std::string& path);

/// Removes a directory that holds nothing, never what a link at path leads
/// to; nothing at path counts as removed. False, with the system's reason in
/// *error when asked, when it stays (it holds something, or is no directory).
bool RemoveEmptyDirectory(const std::string& path, std::string* error = nullptr);

/// A path that the run uses with its letters a to z upper-cased, and the same
/// path as it was given: by the system (the tool's folder) or on the command
/// line.
struct Spelling {
  std::string used;
  std::string given;
};

/// While it lives, the functions above look a path that begins with the used
/// form of one of these (the whole of it, or a whole folder of it) up with
/// that part spelled as given: a folder the user named is never mistaken for
/// a case variant of it beside it. Nothing changes where the file system
/// matches names without regard to case. Of those that live, the latest one
/// made is in force; the run owns its own.
class NamedPaths {
 public:
  explicit NamedPaths(std::vector<Spelling> spellings);
  ~NamedPaths();
  NamedPaths(const NamedPaths&) = delete;
  NamedPaths& operator=(const NamedPaths&) = delete;

  /// path with the longest used form that it begins with (the first of equal
  /// ones) spelled as given.
  std::string AsGiven(const std::string& path) const;

 private:
  std::vector<Spelling> spellings_;
};

}  // namespace platform
