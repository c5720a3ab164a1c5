/*
 * Hashes bytes in memory as a single chunk, stopping at the first failing step.
 */
#include "platform/hash.h"

namespace platform {

bool BytesSha256(std::string_view bytes, Sha256Digest* digest, std::string* error) {
  Sha256Stream stream;
  return stream.Start(error) && stream.Add(bytes, error) && stream.Finish(digest, error);
}

}  // namespace platform
