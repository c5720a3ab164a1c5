#include "Checksum.h"

#include <algorithm>

#include "Text.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool IsSha256Text(std::string_view text) {
  return text.size() == 2 * platform::Sha256Digest().size() &&
         std::all_of(text.begin(), text.end(), IsHexDigit);
}

std::string Sha256Text(const platform::Sha256Digest& digest) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

bool DigestMatches(const std::string& value, const platform::Sha256Digest& digest) {
  // Only a to f differ in case here, so upper-casing a to z compares them.
  return IsSha256Text(value) && UpperAZ(value) == UpperAZ(Sha256Text(digest));
}

TChecksumCheck CheckSha256(const std::string& value, const std::string& file) {
  if (!IsSha256Text(value)) return {TChecksumState::kInvalid, "", ""};
  platform::Sha256Digest digest;
  std::string error;
  if (!platform::FileSha256(file, &digest, &error)) return {TChecksumState::kUnreadable, "", error};
  const std::string actual = Sha256Text(digest);
  // Only a to f differ in case here, so upper-casing a to z compares them.
  const bool same = UpperAZ(value) == UpperAZ(actual);
  return {same ? TChecksumState::kMatches : TChecksumState::kDiffers, actual, ""};
}
