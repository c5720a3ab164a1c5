#pragma once
#include <string>
#include <string_view>

namespace platform {

/// Upper-cases every letter of the system's character set (ó becomes Ó).
std::string AnsiUpperCase(std::string_view text);

/// Upper-cases every letter of a UTF-8 text, as AnsiUpperCase does for the
/// system's character set.
std::string Utf8UpperCase(std::string_view text);

/// A text of the system's character set in UTF-8, and back. Characters the
/// system's set lacks come back as it replaces them (as the Windows A
/// functions hand out a Unicode file's text). On Linux texts are UTF-8
/// already and pass unchanged.
std::string SystemToUtf8(std::string_view text);
std::string Utf8ToSystem(std::string_view text);

}  // namespace platform
