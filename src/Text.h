#pragma once
#include <string>
#include <string_view>

/// Upper-cases only the letters a to z; every other byte stays as it is.
std::string UpperAZ(std::string_view text);

/// "-1" for true, "0" for false: how the run log writes truth values.
std::string BoolText(bool value);

/// Removes the characters of codes 0 to 32 from both ends.
std::string TrimControl(std::string_view text);

/// Equal under the system's letter rules (every letter of the character set).
bool SameTextAnsi(std::string_view a, std::string_view b);
