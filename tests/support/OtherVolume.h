#pragma once
#include <memory>
#include <string>

#include "support/Scenario.h"
#include "support/TempDir.h"

/// Puts a scenario's tool folder, with the new files, on another file system
/// than the application (a folder of its own below /dev/shm, which the tool
/// folder then names by a symbolic link), as when upd runs from a stick:
/// every move of a new file into place is a copy. Made before the files are
/// laid out; the folder goes with the object.
class ToolFolderOnAnotherVolume {
 public:
  explicit ToolFolderOnAnotherVolume(const Scenario& s);
  ToolFolderOnAnotherVolume(const ToolFolderOnAnotherVolume&) = delete;
  ToolFolderOnAnotherVolume& operator=(const ToolFolderOnAnotherVolume&) = delete;

  /// Where the tool folder now lies (ending in '/'); empty, and nothing
  /// moved, when /dev/shm is on the scenario's own file system.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<TempDir> folder_;
};
