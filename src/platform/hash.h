#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// The 32 bytes of a SHA-256 digest.
using Sha256Digest = std::array<unsigned char, 32>;

/// The SHA-256 of a regular file's content, computed by the system's
/// cryptographic library (loaded on first use, so a run that hashes nothing
/// never loads it) while the file is read once, from start to end, through
/// one open handle, a block at a time. The bytes hashed are then made
/// durable, so that a power cut cannot take from the file what was checked.
/// False, with the reason in *error, when the file cannot be opened, read or
/// synced, is no regular file, is a symbolic link (on Linux, where a move
/// puts the link itself in place), or the library is missing.
bool FileSha256(const std::string& path, Sha256Digest* digest, std::string* error);

/// A SHA-256 of bytes given in pieces, by the same library, for bytes that
/// pass by on their way elsewhere (a file being copied).
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  /// False, with the reason in *error, when the library is missing or fails;
  /// the hasher is of no use after that.
  bool Add(std::string_view bytes, std::string* error);
  /// The digest of every byte added; the same conditions as Add.
  bool Finish(Sha256Digest* digest, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
