// Loading the window module, by the full path the program was built with
// (window-module-path.cpp). It stays loaded until the process ends.
#include <dlfcn.h>

#include "platform/posix/window-loader.h"

namespace platform {
namespace {

// Process-wide on purpose: a loaded module stays mapped until the process
// ends, so whether it is loaded is a fact of the process, not of a run.
const UpdWindowApi* loaded = nullptr;

}  // namespace

const UpdWindowApi* LoadWindowModule(std::string* reason) {
  if (loaded) return loaded;
  void* module = dlopen(WindowModulePath(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    *reason = dlerror();
    return nullptr;
  }
  const auto entry = reinterpret_cast<UpdWindowEntry>(dlsym(module, UPD_WINDOW_MODULE_ENTRY));
  if (!entry) {
    *reason = dlerror();
    return nullptr;
  }
  const UpdWindowApi* api = entry();
  if (api->abi != UPD_WINDOW_MODULE_ABI) {
    *reason = UPD_WINDOW_MODULE_FILE " is of another build of upd";
    return nullptr;
  }
  return loaded = api;
}

const UpdWindowApi& WindowModule() {
  return *loaded;
}

}  // namespace platform
