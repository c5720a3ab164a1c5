// SHA-256 by OpenSSL's libcrypto, opened with dlopen when the first file is
// hashed: linked into upd, the library would be mapped and relocated at every
// start, also by the many runs whose scripts carry no checksum.
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fd.h"
#include "platform/hash.h"
#include "resolve.h"

namespace platform {

namespace {

// The soname of the libcrypto whose headers this is built with.
constexpr const char* kLibcrypto = "libcrypto.so." OPENSSL_MSTR(OPENSSL_SHLIB_VERSION);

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

template <typename Function>
void Find(void* library, const char* name, Function* function, std::string* missing) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));
  if (!*function && missing->empty()) *missing = ::dlerror();
}

Libcrypto Load() {
  Libcrypto calls;
  // Never unloaded: the library keeps state of its own until the process ends.
  void* library = ::dlopen(kLibcrypto, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    calls.missing = ::dlerror();
    return calls;
  }
  Find(library, "EVP_sha256", &calls.sha256, &calls.missing);
  Find(library, "EVP_MD_CTX_new", &calls.newContext, &calls.missing);
  Find(library, "EVP_MD_CTX_free", &calls.freeContext, &calls.missing);
  Find(library, "EVP_DigestInit_ex", &calls.init, &calls.missing);
  Find(library, "EVP_DigestUpdate", &calls.update, &calls.missing);
  Find(library, "EVP_DigestFinal_ex", &calls.finish, &calls.missing);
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
  unsigned int length = 0;
  if (!crypto.finish(context.get(), digest->data(), &length) || length != digest->size()) {
    *error = "libcrypto failed to finish the SHA-256 digest";
    return false;
  }
  return true;
}

}  // namespace platform
