#include "platform/common/ini-edit.h"
#include "platform/profile.h"

namespace platform {

// The writers refuse what the edit refuses, whatever the file holds.
bool ProfileEntryStorable(const std::string& section, const std::string& key,
                          const std::string& value) {
  return SetIniEntry({}, section, key, value).has_value();
}

}  // namespace platform
