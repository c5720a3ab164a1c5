#pragma once
#include <string>

/// Where a run keeps what it must find again: the journal of a unit, which
/// the next start reads to finish or undo a run that died, and the lock that
/// keeps a second run off the same update folder. A machine that trusts no
/// key keeps both in the update folder, as it always did; one that trusts
/// keys keeps them in its state folder, out of reach of whoever fills the
/// update folder, one pair per update folder.
struct TRunState {
  bool trusted = false;
  /// The state folder, ending in a delimiter; empty where no key is trusted.
  std::string folder;
  std::string journal;
  std::string lock;
  /// The journal a run that trusts no key keeps in the update folder; a
  /// trusted run never reads it.
  std::string folderJournal;
};

/// The run lock's file in an update folder, where a run that trusts no key
/// keeps it.
std::string FolderLockPath(const std::string& updateDir);

/// The name (without its ".journal", ".lock" or ".mark") that the state
/// folder gives the files of what owner names: the update folder's path as
/// the run uses it, or a product. A digest of the name, letter case a to z
/// aside. False, with the reason in *error, when it cannot be made.
bool StateFileName(const std::string& owner, std::string* name, std::string* error);

/// The places for a run on updateDir (ending in a delimiter). In trusted mode
/// the state folder is opened, and made when create is set; false, with the
/// reason in *error, when it cannot be (platform/state.h says when).
bool PlaceRunState(bool trusted, bool create, const std::string& updateDir, TRunState* state,
                   std::string* error);
