#pragma once
// Access lists of the Windows backend: for what only this user, or only
// SYSTEM and the Administrators, may open, and the check that a folder
// holds nothing that anyone else could have written.
#include <string>
#include <vector>

#include "win32.h"

namespace platform {

/// A security descriptor whose access list grants full access to the holders
/// named and to no one else, nothing inherited from the folder. Made once,
/// kept alive as long as this lives.
class PrivateSecurity {
 public:
  enum class Holders {
    kThisUser,        // the user the process runs as
    kAdministrators,  // SYSTEM and the Administrators group, inherited below a folder
  };
  explicit PrivateSecurity(Holders holders);
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  /// For CreateFileA and CreateDirectoryA; null when the descriptor could
  /// not be made (the reason in error()).
  SECURITY_ATTRIBUTES* attributes() { return valid_ ? &attributes_ : nullptr; }
  const std::string& error() const { return error_; }

 private:
  std::vector<BYTE> user_, system_, administrators_, acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool valid_ = false;
  std::string error_;
};

/// Why anyone but SYSTEM, the Administrators and this user could have put
/// what lies in the folder or file at path there: another owner, or leave
/// to write it for anyone else in its access list (or none at all). Empty
/// when no one else could.
std::string WritableByOthers(const std::string& path);

}  // namespace platform
