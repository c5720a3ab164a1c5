#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The rules that tell the parts of a path apart, in one place.
namespace platform {

/// The directory separator: '\\' on Windows, '/' on POSIX.
char PathDelimiter();

/// Position of the last character that ends a directory part (the separator,
/// and the drive colon where drives exist); npos when the path has none.
size_t LastPathDelimiter(std::string_view path);

/// True for a character that marks a command-line switch: '-' and '/' on
/// Windows; '-' alone on POSIX, where '/' begins every absolute path.
bool IsSwitchPrefix(char c);

/// True when a directory part is used as it stands rather than below the
/// application directory: a leading '/' on POSIX; on Windows a drive letter
/// ("C:\PROG\") or the bare root "\", while any other, however short ("A\"),
/// "\SUB\" and network paths included, lies below it.
bool IsAbsoluteDirectory(std::string_view directory);

/// True when a path starts from a root rather than from the folder it is
/// joined to: a leading '/' on POSIX; on Windows a drive ("C:x", "C:\x"), a
/// leading '\' or '/' (the drive's root, a network path).
bool IsRootedPath(std::string_view path);

/// The application's program file named on the command line, as the run
/// compares it with the running programs and takes its folder from it. On
/// Windows the full path, as the system reports the programs' image paths:
/// relative to the current folder, "." and ".." resolved, '/' read as '\'
/// (as typed when it cannot be made full, and a bare name, which leaves the
/// application's folder to its default). On POSIX as typed: programs are
/// compared by the file they run, however it is reached.
std::string ProgramFilePath(const std::string& typed);

/// A folder named on the command line (the update folder of -u) as a full
/// path ending in a delimiter: relative to the current folder, and on
/// Windows "." and ".." resolved and '/' read as '\'; as typed (with the
/// delimiter) when it cannot be made full.
std::string FolderFromCommandLine(const std::string& typed);

}  // namespace platform
