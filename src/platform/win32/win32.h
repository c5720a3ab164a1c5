#pragma once
// What every file of the Win32 backend shares: the system headers, an owner
// for kernel handles and the system's text for an error code.
#include <windows.h>

#include <string>
#include <string_view>

// windows.h maps this name to its ANSI function; here it is our own.
#undef WriteProfileString

namespace platform {

/// Owns one kernel handle; invalid ones (null and INVALID_HANDLE_VALUE) are
/// never closed.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Reset(HANDLE handle = nullptr) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

/// The system's message for an error code, without the line break it ends in.
std::string SystemErrorText(DWORD code);

/// A mutex for runs to take turns over one path: named after the path's
/// full form upper-cased, kind ("ini", "run") telling the uses apart, and
/// seen by the runs of every session where the system allows it. Invalid,
/// with the system's code in *code, when none can be made.
UniqueHandle PathMutex(const char* kind, const std::string& path, DWORD* code);

/// True for an existing directory.
bool IsDirectory(const std::string& path);

/// False in a window station that no user sees (services, the system
/// account), where a box waits for an OK that never comes.
bool WindowStationVisible();

/// Up to and including the last '\\' or ':' that is no second byte of a
/// double-byte character; empty when there is none.
std::string DirectoryPartOf(std::string_view path);

/// A function of a loaded module by name, as the type the caller gives;
/// null when the module lacks it.
template <typename Function>
Function ModuleFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through the generic function pointer type, which converts to any other.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace platform
