#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// The upper-cased names a directory holds, as 32-bit hashes in an open
/// addressing table: about four bytes a name, so that a directory of many
/// files costs little memory. A name may be held more than once. A hit only
/// says that a name of that hash may be there; a miss says for sure that no
/// such name is.
class NameHashes {
 public:
  void Add(const std::string& upperName);
  /// Drops one occurrence; nothing when none is held.
  void Remove(const std::string& upperName);
  bool MayContain(const std::string& upperName) const;

 private:
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kGone = 1;  // a removed slot that probing passes over

  static uint32_t Hash(const std::string& upperName);
  size_t Find(uint32_t hash) const;  // slot holding it, or slots_.size()
  void Grow();

  std::vector<uint32_t> slots_;
  size_t used_ = 0;  // held and removed slots
};

}  // namespace platform
