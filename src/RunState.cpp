/*
 * Works out where a run keeps its journal and lock. PlaceRunState branches once: without trusted
 * keys both lie in the update folder and nothing can fail, otherwise they go into the folder that
 * OpenStateFolder yields, under one digest name.
 */
#include "RunState.h"

#include "Checksum.h"
#include "Journal.h"
#include "Text.h"
#include "platform/hash.h"
#include "platform/state.h"

// A digest, which no folder's or product's name can steer elsewhere and no
// spelling of the same one in another letter case changes.
bool StateFileName(const std::string& owner, std::string* name, std::string* error) {
  platform::Sha256Digest digest;
  if (!platform::BytesSha256(UpperAZ(owner), &digest, error)) return false;
  *name = Sha256Text(digest).substr(0, 32);
  return true;
}

std::string FolderLockPath(const std::string& updateDir) {
  return updateDir + "upd.lock";
}

bool PlaceRunState(bool trusted, bool create, const std::string& updateDir, TRunState* state,
                   std::string* error) {
  state->trusted = trusted;
  state->folderJournal = JournalPath(updateDir);
  if (!trusted) {
    state->journal = state->folderJournal;
    state->lock = FolderLockPath(updateDir);
    return true;
  }
  std::string folder, name;
  if (!platform::OpenStateFolder(create, &folder, error)) return false;
  // Set before the name is made, so a failure below leaves folder filled but journal and lock
  // untouched: use them only after true.
  state->folder = folder;
  if (!StateFileName(updateDir, &name, error)) {
    *error = "the state of " + updateDir + " cannot be named: " + *error;
    return false;
  }
  // Joined without a separator, which relies on folder ending in a delimiter.
  state->journal = folder + name + ".journal";
  state->lock = folder + name + ".lock";
  return true;
}
