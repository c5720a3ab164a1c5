#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/ini-engine.h"

namespace platform {

/// The text of an INI file after one entry has been set, changing as little
/// as possible: every rule of where an entry goes lives in ini-edit.cpp.
/// Names are found as IniDocument finds them when reading. Empty texts are
/// stored as empty texts. Null when the texts cannot be stored as one entry
/// that reads back by the same names everywhere (a line break anywhere, ']'
/// in the section, '=' in the key, a key that would read as a header or
/// comment).
/// The texts are in the charset of the text, which names are compared by.
/// New lines end like the file's first line; newFileLineEnd ends them in a
/// file that has no line end to follow (missing, empty, or one line).
std::optional<std::string> SetIniEntry(std::string_view text, std::string_view section,
                                       std::string_view key, std::string_view value,
                                       IniCharset charset = IniCharset::kSystem,
                                       std::string_view newFileLineEnd = "\n");

/// The line end of a file that has none to follow, as each system's programs
/// write it: Windows' profile functions write CR LF there, Linux tools LF.
inline constexpr std::string_view kLinuxNewFileLineEnd = "\n";
inline constexpr std::string_view kWindowsNewFileLineEnd = "\r\n";

}  // namespace platform
