#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

/// The integer a text stands for, or nothing when it is no number: leading
/// blanks, one sign, then decimal digits within 32 bits signed, or a marker
/// ($, x, X, 0x, 0X) and up to 32 bits of hex digits read as two's complement.
std::optional<int32_t> ParseInteger(std::string_view text);

/// The script's integer reading: a "0x" prefix on a text longer than two
/// characters becomes "$", then ParseInteger; nothing when it is no number.
std::optional<int32_t> ReadIntegerValue(std::string_view text);

/// ReadIntegerValue, or the default when the text is no number.
int32_t ReadIntegerText(std::string_view text, int32_t defaultValue);
