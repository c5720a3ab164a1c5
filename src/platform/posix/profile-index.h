#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/ini-engine.h"

namespace platform {

/// Where each section of a large INI file begins, and not its text: an
/// update script of a hundred thousand operations costs about twelve bytes a
/// section instead of a parsed copy several times its size. A reading parses
/// only the lines of the sections of that name, read from the file anew.
/// What a line means is left to IniLineReader throughout.
class ProfileIndex {
 public:
  /// Indexes the open file; nothing when it cannot be read.
  static std::optional<ProfileIndex> Build(int fd);

  /// The sections of that name (their lines only) as a document, read from
  /// the same open file.
  IniDocument SectionsNamed(int fd, std::string_view name) const;

 private:
  struct Named {
    uint32_t hash;     // of the upper-cased name
    uint32_t ordinal;  // into starts_
  };

  std::vector<uint64_t> starts_;  // the byte where each header line begins, in file order
  std::vector<Named> byName_;     // sorted by hash, then file order
  uint64_t size_ = 0;
};

}  // namespace platform
