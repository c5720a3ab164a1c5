#include "libcrypto.h"

#include <openssl/opensslv.h>

namespace platform {

namespace {

// The soname of the libcrypto whose headers this is built with.
constexpr const char* kLibcrypto = "libcrypto.so." OPENSSL_MSTR(OPENSSL_SHLIB_VERSION);

}  // namespace

void* OpenLibcrypto(std::string* error) {
  void* library = ::dlopen(kLibcrypto, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) *error = ::dlerror();
  return library;
}

}  // namespace platform
