#pragma once
#include <string>
#include <string_view>

#include "platform/hash.h"

// The SHA-256 checksum a COPY section may give for its new file.

/// True for a value that names a digest: 64 hexadecimal digits, in either
/// letter case, nothing else.
bool IsSha256Text(std::string_view text);

/// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Text(const platform::Sha256Digest& digest);

/// Whether value, a checksum as a script gives it, names digest (letter case
/// aside).
bool DigestMatches(const std::string& value, const platform::Sha256Digest& digest);

/// What a new file is against the checksum of its section.
enum class TChecksumState { kMatches, kDiffers, kInvalid, kUnreadable };

struct TChecksumCheck {
  TChecksumState state;
  std::string actual;  // the file's digest as text, once it was read
  std::string error;   // why it could not be read
};

/// Reads the file once and compares its SHA-256 with value, letter case
/// aside; a value that names no digest reads nothing.
TChecksumCheck CheckSha256(const std::string& value, const std::string& file);
