// The number rule against a second reading of it, written another way: by
// the length of the digits instead of by overflow while adding them up.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "NumberText.h"
#include "fuzz-check.h"

namespace {

// False for empty text, so a lone sign or a marker without digits is refused.
bool AllOf(std::string_view text, bool (*test)(char)) {
  for (char c : text)
    if (!test(c)) return false;
  return !text.empty();
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Keeps the last digit, so "000" becomes "0" and the length that remains bounds the value.
std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

std::optional<int32_t> Reference(std::string_view text) {
  // For text of blanks alone the search gives npos; the clamp to size then leaves an empty text,
  // which is refused below.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  for (std::string_view marker : {"0x", "0X", "$", "x", "X"}) {
    if (!text.starts_with(marker)) continue;
    std::string_view digits = text.substr(marker.size());
    // Leaving the loop still refuses the text: it begins with the marker, which the decimal test
    // below rejects.
    if (!AllOf(digits, IsHexDigit)) break;
    digits = WithoutLeadingZeros(digits);
    // Eight hexadecimal digits fill 32 bits exactly, so only a ninth overflows.
    if (digits.size() > 8) return std::nullopt;
    uint32_t bits = static_cast<uint32_t>(std::strtoul(std::string(digits).c_str(), nullptr, 16));
    // Hexadecimal digits are a bit pattern, negated unsigned so that it wraps: "$FFFFFFFF" gives
    // -1 and "-$FFFFFFFF" gives 1.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  if (!AllOf(text, IsDigit)) return std::nullopt;
  std::string_view digits = WithoutLeadingZeros(text);
  // Ten digits always fit in int64_t, so strtoll cannot overflow and the range test below decides.
  if (digits.size() > 10) return std::nullopt;
  int64_t magnitude = std::strtoll(std::string(digits).c_str(), nullptr, 10);
  int64_t value = negative ? -magnitude : magnitude;
  // Tested with the sign applied, so "-2147483648" passes while "2147483648" is refused.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> parsed = ParseInteger(text);
  // Compares the optionals, so both readings must also agree on what they refuse.
  FUZZ_CHECK(parsed == Reference(text));
  // The script's reading only adds the "0x" to "$" step and the default.
  const int32_t read = ReadIntegerText(text, 0x5EED);
  if (parsed) FUZZ_CHECK(read == *parsed);
  if (!text.starts_with("0x") && !text.starts_with("0X"))
    FUZZ_CHECK(read == parsed.value_or(0x5EED));
  return 0;
}
