#pragma once
#include <string>

#include "support/TempDir.h"

/// Empty when the power-cut file system can be mounted here; else why not
/// (no /dev/fuse, not root, the program not built).
std::string PowerCutUnavailable();

/// The power-cut file system (tests/powercut/) mounted over a folder, with
/// what the folder held as its backing: while it lives, every change made
/// in the folder is recorded in the journal. The folder holds its files
/// again, whatever was changed in them, once the mount goes.
class PowerCutMount {
 public:
  /// Moves the folder's content into a backing folder of its own, then mounts.
  PowerCutMount(const std::string& folder, const std::string& journal);
  /// The same without mounting yet: fill backing() first, then Mount.
  explicit PowerCutMount(const std::string& folder);
  ~PowerCutMount();
  PowerCutMount(const PowerCutMount&) = delete;
  PowerCutMount& operator=(const PowerCutMount&) = delete;

  /// Empty once mounted; else why not.
  const std::string& failure() const { return failure_; }
  /// Ends the mount and waits for the file system's process; the folder
  /// holds what the backing folder held, and may be changed (filled with
  /// what survived a cut) before the next Mount.
  void Unmount();
  /// Moves the folder's content into the backing folder again and mounts,
  /// recording into this journal.
  void Mount(const std::string& journal);
  /// What the file system serves: the folder's content while it is mounted.
  const std::string& backing() const { return backing_.path(); }

 private:
  std::string folder_;
  TempDir backing_;
  int pid_ = -1;
  std::string failure_;
};
