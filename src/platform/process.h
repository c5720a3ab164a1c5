#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  uint32_t id;
  std::string exeFile;  // bare file name of the executable
  // The full path of the image where the snapshot reads it anyway to name
  // the executable (empty when it could not be read); absent where it would
  // take a call per process, which ReadProcessImagePath then makes.
  std::optional<std::string> imagePath;
};

/// The processes running now, in the system's order; nothing, with the
/// system's reason in *error when asked, when no snapshot can be taken.
std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot(std::string* error = nullptr);

/// Full path of a process's image file, read now. False, with the system's
/// reason in *error, when the process cannot be inspected.
bool ReadProcessImagePath(uint32_t id, std::string* path, std::string* error);

/// A program file, as RunsProgramFile tells the processes running it.
struct ProgramFile {
  std::string path;  // as an image path is compared with it
  uint64_t device = 0, inode = 0;
  bool identified = false;  // device and inode tell the file
};

/// The program file that a full path names.
ProgramFile IdentifyProgramFile(const std::string& path);

/// Whether process id runs that file; imagePath is its image path as
/// ReadProcessImagePath gave it, empty when unreadable (never a match). On
/// Windows the two paths are equal upper-cased by the code page; on POSIX
/// the image is the same file (device and inode), or, where that cannot be
/// told, its path is the one the program file's path resolves to.
bool RunsProgramFile(uint32_t id, const std::string& imagePath, const ProgramFile& file);

/// Requests termination with exit code 0; does not wait. True when accepted;
/// otherwise the system's reason is in *error when asked.
bool TerminateProcessById(uint32_t id, std::string* error = nullptr);

uint32_t CurrentProcessId();

}  // namespace platform
