#pragma once
#include <dlfcn.h>

#include <string>

// OpenSSL's libcrypto, opened with dlopen by the facilities that need it
// (hashes, signatures) on their first use: linked into upd, the library would
// be mapped and relocated at every start, also by the many runs that use
// none of it.
namespace platform {

/// The libcrypto whose headers this is built with, opened once per process
/// and never unloaded (it keeps state of its own until the process ends);
/// null, with the loader's reason in *error, when it cannot be opened.
void* OpenLibcrypto(std::string* error);

/// Takes the function name from the library as the type of *function; the
/// first one missing leaves the loader's reason in *missing.
template <typename Function>
void FindFunction(void* library, const char* name, Function* function, std::string* missing) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));
  if (!*function && missing->empty()) *missing = ::dlerror();
}

}  // namespace platform
