#pragma once
#include <functional>
#include <string>
#include <vector>

class Scenario;

// Private mount namespaces, so that a test can mount (a tiny tmpfs, a
// read-only bind mount) without anyone else seeing it; the mounts go when
// the namespace's last process ends. Two ways in: a body of this test run
// in a child process, or wrapper words around a command the test starts.

/// What a run sees in place of one folder.
enum class MountKind {
  kTmpfs,     // a tmpfs holding the folder's files: another file system
  kFull,      // the same, then filled to its last byte
  kReadOnly,  // the folder bound read-only onto itself
};

/// Runs body in a child process with a private mount namespace. The body
/// checks what it needs to while its mounts exist and returns a
/// description of what went wrong, empty for none.
struct NamespaceRun {
  bool made = false;   // false: no namespace could be made; report says why
  std::string report;  // the body's result, or why it could not run
};
NamespaceRun InMountNamespace(const std::function<std::string()>& body);

/// For a body: mounts an empty tmpfs of the given size ("64k") on an
/// existing directory; empty on success, else the system's reason.
std::string MountTmpfs(const std::string& directory, const std::string& size);
/// For a body: binds a file or directory read-only onto itself.
std::string BindReadOnly(const std::string& path);

/// Wrapper words for Scenario::RunThrough that make the mount of a folder
/// below the scenario's root in a private mount namespace, run the command
/// that follows them and, once it has ended, whatever its exit, put what the
/// folder then holds back into the real folder, where the checks look.
/// MountMade tells afterwards whether the namespace and the mount were made.
std::vector<std::string> MountedRunWrapper(const Scenario& s, MountKind kind,
                                           const std::string& folder);
bool MountMade(const Scenario& s);
