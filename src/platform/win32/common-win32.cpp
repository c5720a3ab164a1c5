// sddl.h needs windows.h before it.
// clang-format off
#include "win32.h"
#include <sddl.h>
// clang-format on

#include <cstdint>
#include <cstdio>

#include "platform/path.h"
#include "platform/text.h"

namespace platform {

std::string SystemErrorText(DWORD code) {
  char* buffer = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n ? std::string(buffer, n) : "system error " + std::to_string(code);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Global\ first, so that the runs of every session see one another: a
// deployment service (session 0) and a user's double click (session 1) must
// not both work in one folder. Any user may wait on the mutex and release it
// (which only its owner can), so that whichever of them made it, the other
// can open it; by default only its maker's kind could, and the other would
// wrongly take a mutex of its own. Where Global\ is refused (a process that
// may make no object there), Local\ still keeps the runs of one session
// apart.
UniqueHandle PathMutex(const char* kind, const std::string& path, DWORD* code) {
  char full[MAX_PATH * 4];
  const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string name = n > 0 && n < sizeof full ? std::string(full, n) : path;
  // A folder's name with or without its trailing backslash is one name.
  while (name.size() > 3 && LastPathDelimiter(name) + 1 == name.size()) name.pop_back();
  // FNV-1a of the upper-cased path: a mutex name holds no backslash and
  // is limited in length.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : AnsiUpperCase(name)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Everyone: SYNCHRONIZE | MUTEX_MODIFY_STATE.
  ::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100001;;;WD)", SDDL_REVISION_1,
                                                         &descriptor, nullptr);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  UniqueHandle mutex;
  for (const char* space : {"Global\\", "Local\\"}) {
    mutex.Reset(::CreateMutexExA(descriptor ? &attributes : nullptr,
                                 (std::string(space) + "upd-" + kind + "-" + suffix).c_str(), 0,
                                 SYNCHRONIZE | MUTEX_MODIFY_STATE));
    if (mutex.valid()) break;
    if (code) *code = ::GetLastError();
  }
  ::LocalFree(descriptor);
  return mutex;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace platform
