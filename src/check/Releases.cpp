/*
 * Walks two release folders into trees keyed by path and sorts what differs between them into
 * lists. Each tree comes from a recursive listing that adds a refusal and goes on where something
 * cannot be handled, so a tree can be partial when refusals were added. The comparison first looks
 * for names that clash by letter case, then passes over the old tree for removals, changes and
 * lost folders, and over the new tree for additions. Refusals of the reading go to the caller's
 * list, those of the comparison into its result.
 */
#include "check/Releases.h"

#include <set>
#include <unordered_map>

#include "platform/path.h"
#include "platform/text.h"
#include "platform/tree.h"

namespace {

// Nothing is put between label and path, so a delimiter there has to be part of the label. An
// empty path gives the label alone.
std::string Shown(const std::string& label, const TReleasePath& path) {
  return label + JoinPath(path);
}

void Walk(const std::string& root, const std::string& label, const TReleasePath& below,
          TReleaseTree* tree, std::vector<std::string>* refusals) {
  const std::string folder =
      below.empty() ? root : root + platform::PathDelimiter() + JoinPath(below);
  std::vector<platform::FolderEntry> entries;
  std::string error;
  // An unreadable folder keeps the entry its caller made, with empty still false, and the walk
  // goes on with its siblings.
  if (!platform::ListFolder(folder, &entries, &error)) {
    refusals->push_back(Shown(label, below) + " cannot be read: " + error);
    return;
  }
  // The root gets no entry of its own. A folder that holds only a link does not count as empty,
  // since the raw listing is asked.
  if (!below.empty()) (*tree)[below].empty = entries.empty();
  for (const platform::FolderEntry& entry : entries) {
    TReleasePath path = below;
    path.push_back(entry.name);
    switch (entry.kind) {
      case platform::FolderEntry::kLink:
        refusals->push_back(Shown(label, path) +
                            " is a symbolic link: a release holds files and folders only");
        break;
      case platform::FolderEntry::kOther:
        refusals->push_back(Shown(label, path) +
                            " is no file and no folder (a device, a pipe or a socket)");
        break;
      case platform::FolderEntry::kFolder:
        (*tree)[path].folder = true;
        Walk(root, label, path, tree, refusals);
        break;
      case platform::FolderEntry::kFile:
        (*tree)[path] = {false, false, entry.size, entry.mode};
        break;
    }
  }
}

std::string Upper(const TReleasePath& path) {
  return platform::AnsiUpperCase(JoinPath(path));
}

// The path must not be empty; it is taken by value, so the caller's stays whole.
TReleasePath Parent(TReleasePath path) {
  path.pop_back();
  return path;
}

// Names that differ in letter case only are one file on Windows, and upd's
// lookup takes neither where neither is spelt as asked: within one release
// they cannot both be installed, and between two the old name would be
// found for the new one. Only the outermost of a folder's paths is told.
void RefuseCaseTwins(const TReleaseTree& oldTree, const std::string& oldLabel,
                     const TReleaseTree& newTree, const std::string& newLabel,
                     std::vector<std::string>* refusals) {
  std::unordered_map<std::string, TReleasePath> oldNames;
  std::set<std::string> told;
  auto tell = [&](const TReleasePath& path, const std::string& line) {
    // A folder sorts before what lies in it, so its clash is told first. With Bin/a and bin/a, bin
    // is told and bin/a only recorded, which silences deeper paths in turn.
    if (path.size() > 1 && told.contains(Upper(Parent(path)))) {
      told.insert(Upper(path));
      return;
    }
    told.insert(Upper(path));
    refusals->push_back(line);
  };
  const std::string why =
      ": names that differ in letter case only are one file on Windows and to upd's lookup of "
      "names";
  for (const auto& [path, entry] : oldTree) {
    // The first spelling in byte order stays in the map, and later ones are reported against it.
    const auto [first, isNew] = oldNames.emplace(Upper(path), path);
    if (!isNew) tell(path, Shown(oldLabel, first->second) + " and " + Shown(oldLabel, path) + why);
  }
  std::unordered_map<std::string, TReleasePath> newNames;
  for (const auto& [path, entry] : newTree) {
    const std::string upper = Upper(path);
    const auto [first, isNew] = newNames.emplace(upper, path);
    if (!isNew) {
      tell(path, Shown(newLabel, first->second) + " and " + Shown(newLabel, path) + why);
      continue;
    }
    const auto old = oldNames.find(upper);
    if (old != oldNames.end() && old->second != path)
      tell(path, Shown(oldLabel, old->second) + " is " + Shown(newLabel, path) + why +
                     "; ship the rename as two updates, one without it and one that adds it");
  }
}

}  // namespace

std::string JoinPath(const TReleasePath& path) {
  std::string joined;
  for (const std::string& name : path) {
    if (!joined.empty()) joined += platform::PathDelimiter();
    joined += name;
  }
  return joined;
}

TReleaseTree ReadReleaseTree(const std::string& root, const std::string& label,
                             std::vector<std::string>* refusals) {
  TReleaseTree tree;
  Walk(root, label, {}, &tree, refusals);
  return tree;
}

TReleaseComparison CompareReleases(const TReleaseTree& oldTree, const std::string& oldLabel,
                                   const TReleaseTree& newTree, const std::string& newLabel) {
  TReleaseComparison c;
  RefuseCaseTwins(oldTree, oldLabel, newTree, newLabel, &c.refusals);
  // The empty path stands for the release folder itself, which no tree lists.
  auto inNewAsFolder = [&](const TReleasePath& path) {
    const auto found = newTree.find(path);
    return path.empty() || (found != newTree.end() && found->second.folder);
  };
  for (const auto& [path, was] : oldTree) {
    const auto now = newTree.find(path);
    if (was.folder) {
      // Only the outermost lost folder gets a note: if a and a/b are both gone, a/b is passed over
      // because its parent is missing too.
      if (now != newTree.end() && !now->second.folder)
        c.refusals.push_back(Shown(oldLabel, path) + " is a folder and " + Shown(newLabel, path) +
                             " a file: no operation removes a folder");
      else if (now == newTree.end() && inNewAsFolder(Parent(path)))
        c.notes.push_back(Shown(oldLabel, path) + " is a folder that " + newLabel +
                          " lacks: its files are removed, the folder stays on the machines");
      continue;
    }
    // A file that became a folder is removed here; the files in that folder are added by the
    // second pass.
    if (now == newTree.end() || now->second.folder)
      c.removed.push_back(path);
    else if (now->second.size != was.size || now->second.mode != was.mode)
      c.changed.push_back(path);
    else
      c.sameShape.push_back(path);
  }
  for (const auto& [path, is] : newTree) {
    const auto was = oldTree.find(path);
    // A file in place of an old folder is listed as added, beside the refusal from the first pass.
    const bool oldFolder = was != oldTree.end() && was->second.folder;
    if (is.folder) {
      if (is.empty && !oldFolder)
        c.notes.push_back(Shown(newLabel, path) + " is an empty folder that " + oldLabel +
                          " lacks: no operation makes a folder, so the machines will not have it");
    } else if (was == oldTree.end() || oldFolder) {
      c.added.push_back(path);
    }
  }
  return c;
}
