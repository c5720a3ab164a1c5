#pragma once
#include <string>
#include <string_view>

// Paths are cut after their last delimiter: the platform's directory separator
// (and, where drives exist, the drive colon). See platform/path.h.

/// Everything up to and including the last delimiter; empty when there is none.
std::string ExtractFilePath(std::string_view path);

/// Everything after the last delimiter; the whole path when there is none.
std::string ExtractFileName(std::string_view path);

/// True when the text ends in the directory separator.
bool EndsWithDelimiter(std::string_view text);

/// Whether a path climbs above the folder it starts in through "..", its
/// parts separated by the directory separator or '/'.
bool ClimbsOut(std::string_view path);

/// Whether any part of the path, separated so, is "..".
bool HasParentPart(std::string_view path);
