#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "reg-document.h"

namespace platform {

/// Where the store file of a root key lies: in $UPD_REGISTRY_DIR when that
/// is set; else HKEY_CURRENT_USER in $XDG_DATA_HOME/upd/registry (by default
/// ~/.local/share/upd/registry) and every other root in
/// /var/lib/upd/registry, which takes the rights that writing there takes
/// on Windows. Empty, with the reason in *error, when there is no such place.
std::string RegistryFilePath(uint32_t root, std::string* error);

/// The root key's store as it is now (an empty one when its file is
/// missing), or nothing when the file cannot be read or parsed, or is no
/// regular file.
std::optional<RegDocument> ReadRegistryFile(uint32_t root, std::string* error);

/// One read-modify-write of a root key's file under an exclusive lock:
/// change edits the parsed store and says whether it changed anything; only
/// then is the file replaced, through a synced temporary file (a link to it
/// stays a link, and the file it points at is replaced). A file that cannot
/// be parsed, that is no regular file, or whose lock another process holds
/// for longer than kLockWait (file-lock.h) is left as it is and the update
/// fails.
bool UpdateRegistryFile(uint32_t root, const std::function<bool(RegDocument&)>& change,
                        std::string* error);

}  // namespace platform
