/*
 * Reads integers from text. ParseInteger takes off leading blanks and one sign, picks hex or
 * decimal by the marker and leaves the digits to ParseHex or ParseDecimal; applying the sign and
 * checking the signed range stay with it. The two ReadInteger functions build on it. Anything but
 * digits after the marker or sign, a trailing blank included, makes the whole text no number.
 */
#include "NumberText.h"

#include <string>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + d;
    // Checked after each digit, so value stays within 36 bits and cannot overflow, however many
    // digits come.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Magnitude only; the caller applies the sign and the range.
std::optional<uint64_t> ParseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The limit is one above the largest positive result, because -2147483648 needs that
    // magnitude.
    if (value > 0x80000000ull) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<int32_t> ParseInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string_view rest = text.substr(i);

  size_t marker = 0;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
    marker = 1;
  else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
    marker = 2;

  if (marker > 0) {
    auto bits = ParseHex(rest.substr(marker));
    if (!bits) return std::nullopt;
    // So -$1 gives 0xFFFFFFFF and reads as -1, the same as $FFFFFFFF.
    uint32_t value = negative ? 0u - *bits : *bits;  // wraps at 32 bits
    return static_cast<int32_t>(value);
  }
  auto magnitude = ParseDecimal(rest);
  if (!magnitude) return std::nullopt;
  // Negated in 64 bits, since 2147483648 does not fit a signed 32-bit number before the sign is
  // applied.
  if (negative) return static_cast<int32_t>(-static_cast<int64_t>(*magnitude));
  // Without a minus sign 2147483648 is out of range.
  if (*magnitude > 0x7FFFFFFFull) return std::nullopt;
  return static_cast<int32_t>(*magnitude);
}

std::optional<int32_t> ReadIntegerValue(std::string_view text) {
  std::string adjusted(text);
  if (adjusted.size() > 2 && adjusted[0] == '0' && (adjusted[1] == 'x' || adjusted[1] == 'X'))
    adjusted.replace(0, 2, "$");
  return ParseInteger(adjusted);
}

int32_t ReadIntegerText(std::string_view text, int32_t defaultValue) {
  return ReadIntegerValue(text).value_or(defaultValue);
}
