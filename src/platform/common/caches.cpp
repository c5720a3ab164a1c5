#include "platform/caches.h"

namespace platform {

namespace {

// The caches in use. The one mutable global of the caches: the profile
// functions are called through TIniFile with the path alone, and the run's
// caches reach them here rather than through every caller in the core.
RunCaches* inUse = nullptr;

}  // namespace

RunCaches::RunCaches() : previous_(inUse) {
  inUse = this;
}

RunCaches::~RunCaches() {
  inUse = previous_;
}

RunCaches* RunCaches::Current() {
  return inUse;
}

}  // namespace platform
