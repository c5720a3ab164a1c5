#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Two release folders side by side: what each holds, and what an update
// from the old one to the new one does with each path, as far as names,
// kinds, sizes and permission bits tell. The bytes are compared elsewhere.

/// A path below a release folder, one name a part.
using TReleasePath = std::vector<std::string>;

struct TReleaseEntry {
  bool folder = false;
  bool empty = false;  // a folder that holds nothing
  uint64_t size = 0;   // of a file
  uint32_t mode = 0;   // the permission bits on Linux; 0 on Windows
};

/// A release folder's files and folders by path, in path order (name by
/// name, byte for byte), the same on every system.
using TReleaseTree = std::map<TReleasePath, TReleaseEntry>;

/// The tree below root, an existing folder, never following a link. Each
/// entry that no release can hold (a symbolic link, a device, a pipe, a
/// socket) and each folder that cannot be read adds a line to *refusals,
/// naming it as shown below label (the folder as the user named it).
TReleaseTree ReadReleaseTree(const std::string& root, const std::string& label,
                             std::vector<std::string>* refusals);

/// What the update does, path by path, each list in path order.
struct TReleaseComparison {
  std::vector<TReleasePath> removed;    // files the old release has and the new one lacks
  std::vector<TReleasePath> added;      // files only the new release has
  std::vector<TReleasePath> changed;    // files both have, of another size or mode
  std::vector<TReleasePath> sameShape;  // files both have, of one size and mode: bytes decide
  std::vector<std::string> refusals;    // what no update can do, or no machine tell apart
  std::vector<std::string> notes;       // what the update leaves as it is, to be told
};

/// Compares the trees of two releases, shown as below their labels.
TReleaseComparison CompareReleases(const TReleaseTree& oldTree, const std::string& oldLabel,
                                   const TReleaseTree& newTree, const std::string& newLabel);

/// The path with the system's delimiter between its names.
std::string JoinPath(const TReleasePath& path);
