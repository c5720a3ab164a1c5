#include "held-win32.h"

namespace platform {

namespace {

constexpr DWORD kRetryEveryMs = 500;
constexpr ULONGLONG kWaitAtMostMs = 10000;

// Whether another process holds the file so that it cannot be moved: an
// open for deletion that shares everything is refused only then.
bool Held(const std::string& path) {
  UniqueHandle file(::CreateFileA(path.c_str(), DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return !file.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The file that made the try fail, when it failed for being held. A
// sharing or lock violation names none, so the first held one is it (the
// source when none is found any more); a replace over a held file fails as
// access denied, which a read-only or protected file gives as well: only a
// file found held counts then.
std::string HeldPath(DWORD error, const std::vector<std::string>& paths) {
  const bool violation = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  if (!violation && error != ERROR_ACCESS_DENIED) return {};
  for (const std::string& path : paths)
    if (Held(path)) return path;
  return violation && !paths.empty() ? paths.front() : std::string();
}

}  // namespace

bool RetryWhileHeld(const std::function<bool()>& attempt, const std::vector<std::string>& paths,
                    const std::function<void(const std::string&)>& onHeld) {
  const ULONGLONG start = ::GetTickCount64();
  bool told = false;
  for (;;) {
    if (attempt()) return true;
    const DWORD error = ::GetLastError();
    const std::string held = HeldPath(error, paths);
    if (held.empty() || ::GetTickCount64() - start >= kWaitAtMostMs) {
      ::SetLastError(error);
      return false;
    }
    if (!told && onHeld) onHeld(held);
    told = true;
    ::Sleep(kRetryEveryMs);
  }
}

}  // namespace platform
