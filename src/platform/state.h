#pragma once
#include <string>

// The state folder: where a run that trusts publisher keys keeps what it
// acts on later (the journal of a unit, the run lock), out of the update
// folder that someone else may fill. Only the run's own privilege may
// change what is in it.
namespace platform {

/// Where the state folder lies, as messages name it: /var/lib/upd on Linux,
/// %ProgramData%\upd on Windows, or the folder UPD_STATE_DIR names.
std::string StateFolderPlace();

/// The state folder, ending in a delimiter. Where create is set, a missing
/// one is made for root (on Windows SYSTEM and the Administrators) alone,
/// its access fixed as it is made; where it is not, a missing one is named
/// all the same (it holds nothing yet). False, with the reason in *error,
/// when it cannot be made, and when it exists but is no folder, belongs to
/// another user or others may write it: what lies in such a folder could
/// have been put there by anyone.
bool OpenStateFolder(bool create, std::string* folder, std::string* error);

}  // namespace platform
