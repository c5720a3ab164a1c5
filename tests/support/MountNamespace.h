#pragma once
#include <functional>
#include <string>

/// Runs body in a child process with a private mount namespace, so that it
/// can mount (a tiny tmpfs, a bind mount) without anyone else seeing it; the
/// mounts go when the child ends. The body checks what it needs to while
/// they exist and returns a description of what went wrong, empty for none.
struct NamespaceRun {
  bool made = false;   // false: no namespace could be made; report says why
  std::string report;  // the body's result, or why it could not run
};
NamespaceRun InMountNamespace(const std::function<std::string()>& body);

/// Mounts a tmpfs of the given size ("64k") on an existing directory;
/// empty on success, else the system's reason.
std::string MountTmpfs(const std::string& directory, const std::string& size);

/// Bind-mounts a file or directory onto itself; empty on success.
std::string BindOntoItself(const std::string& path);
