#pragma once
#include <string>
#include <vector>

#include "support/Scenario.h"

/// What a run sees in place of one folder below a scenario's root.
enum class MountKind {
  kTmpfs,     // a tmpfs holding the folder's files: another file system
  kFull,      // the same, then filled to its last byte
  kReadOnly,  // the folder bound read-only onto itself
};

/// Wrapper words for Scenario::RunThrough that make the mount in a private
/// mount namespace, run the command that follows them and, once it has
/// ended, whatever its exit, put what the folder then holds back into the
/// real folder, where the checks look. MountMade tells afterwards whether
/// the namespace and the mount could be made.
std::vector<std::string> MountedRunWrapper(const Scenario& s, MountKind kind,
                                           const std::string& folder);
bool MountMade(const Scenario& s);
