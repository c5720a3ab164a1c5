#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Folders as a tree of files, for the publisher's tools that compare two
// releases: what a folder holds, and where a path really lies.
namespace platform {

/// An entry of a folder as the folder lists it: a symbolic link (on Windows
/// any reparse point) is one, never what it points at.
struct FolderEntry {
  enum Kind { kFile, kFolder, kLink, kOther };
  std::string name;
  Kind kind = kOther;
  uint64_t size = 0;  // of a file
  uint32_t mode = 0;  // the permission bits (07777) on Linux; 0 on Windows
};

/// Every entry of the folder but "." and "..", in no particular order.
/// False, with the system's reason in *error, when it cannot be read; on
/// Windows also when a name cannot be written in the system's code page,
/// which the programs use for every path.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error);

/// The full path of path with every link resolved, "." and ".." taken out,
/// and each name spelt as the folder holding it spells it (on Windows, where
/// names are one whatever their letter case), so that two such paths of one
/// place are the same text; where the end of it does not exist yet, that
/// part as written. Ends in no delimiter unless it is a root. False, with
/// the reason in *error, when it cannot be told.
bool RealPath(const std::string& path, std::string* real, std::string* error);

}  // namespace platform
