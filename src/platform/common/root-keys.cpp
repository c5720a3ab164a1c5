/*
 * Finds a registry root's name by its handle, nullopt when unlisted.
 */
#include "platform/registry.h"

namespace platform {

std::optional<std::string> RootKeyName(uint32_t root) {
  for (const RootKey& key : kRootKeys)
    if (key.handle == root) return key.name;
  return std::nullopt;
}

}  // namespace platform
