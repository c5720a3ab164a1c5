// SHA-256 by OpenSSL's libcrypto, opened when the first file is hashed
// (libcrypto.h), so that runs whose scripts carry no checksum never load it.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fd.h"
#include "libcrypto.h"
#include "platform/hash.h"
#include "resolve.h"

namespace platform {

namespace {

// The digest calls of libcrypto's EVP interface, taken from the library.
struct Libcrypto {
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_MD_CTX_new) newContext = nullptr;
  decltype(&EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) finish = nullptr;
  std::string missing;  // why the calls are not there; empty when they are
};

Libcrypto Load() {
  Libcrypto calls;
  void* library = OpenLibcrypto(&calls.missing);
  if (!library) return calls;
  FindFunction(library, "EVP_sha256", &calls.sha256, &calls.missing);
  FindFunction(library, "EVP_MD_CTX_new", &calls.newContext, &calls.missing);
  FindFunction(library, "EVP_MD_CTX_free", &calls.freeContext, &calls.missing);
  FindFunction(library, "EVP_DigestInit_ex", &calls.init, &calls.missing);
  FindFunction(library, "EVP_DigestUpdate", &calls.update, &calls.missing);
  FindFunction(library, "EVP_DigestFinal_ex", &calls.finish, &calls.missing);
  return calls;
}

// Loaded once per process, on the first hash; never changed after.
const Libcrypto& Library() {
  static const Libcrypto calls = Load();
  return calls;
}

// Large enough that the reads cost little beside the hashing, small enough
// to stay in the processor's cache; the same for a file of any size.
constexpr size_t kBlock = 128 * 1024;

}  // namespace

bool FileSha256(const std::string& given, Sha256Digest* digest, std::string* error) {
  const Libcrypto& crypto = Library();
  if (!crypto.missing.empty()) {
    *error = crypto.missing;
    return false;
  }
  // Non-blocking, so that a pipe in the file's place is refused, not waited on.
  // Not through a symbolic link: the move puts the link itself in place, so
  // the digest of the file it points to would vouch for what is not moved.
  UniqueFd fd(
      ::open(ResolveCase(given).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    *error = errno == ELOOP ? "a symbolic link, which would be moved in place as a link"
                            : std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const std::unique_ptr<EVP_MD_CTX, decltype(crypto.freeContext)> context(crypto.newContext(),
                                                                          crypto.freeContext);
  if (!context || !crypto.init(context.get(), crypto.sha256(), nullptr)) {
    *error = "libcrypto cannot start a SHA-256 digest";
    return false;
  }
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    if (!crypto.update(context.get(), block.data(), static_cast<size_t>(n))) {
      *error = "libcrypto failed to hash";
      return false;
    }
  }
  // What was checked is what a move of the file carries, also across a power
  // cut: a new file laid beside the tool may still be in memory only, and
  // once it is moved into place it can no longer be checked. A file system
  // that cannot sync (EINVAL), or a read-only one, holds nothing to write.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
    *error = std::strerror(errno);
    return false;
  }
  unsigned int length = 0;
  if (!crypto.finish(context.get(), digest->data(), &length) || length != digest->size()) {
    *error = "libcrypto failed to finish the SHA-256 digest";
    return false;
  }
  return true;
}

struct Sha256Hasher::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&::EVP_MD_CTX_free)> context{nullptr, nullptr};
  std::string error;  // why the hasher is of no use; empty while it is
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
  const Libcrypto& crypto = Library();
  if (!crypto.missing.empty()) {
    state_->error = crypto.missing;
    return;
  }
  state_->context = {crypto.newContext(), crypto.freeContext};
  if (!state_->context || !crypto.init(state_->context.get(), crypto.sha256(), nullptr))
    state_->error = "libcrypto cannot start a SHA-256 digest";
}

Sha256Hasher::~Sha256Hasher() = default;

bool Sha256Hasher::Add(std::string_view bytes, std::string* error) {
  if (state_->error.empty() && !Library().update(state_->context.get(), bytes.data(), bytes.size()))
    state_->error = "libcrypto failed to hash";
  *error = state_->error;
  return state_->error.empty();
}

bool Sha256Hasher::Finish(Sha256Digest* digest, std::string* error) {
  unsigned int length = 0;
  if (state_->error.empty() &&
      (!Library().finish(state_->context.get(), digest->data(), &length) ||
       length != digest->size()))
    state_->error = "libcrypto failed to finish the SHA-256 digest";
  *error = state_->error;
  return state_->error.empty();
}

}  // namespace platform
