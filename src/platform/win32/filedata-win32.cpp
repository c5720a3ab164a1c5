#include "platform/files.h"
#include "win32.h"

namespace platform {

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (read == 0) return true;
    bytes->append(buffer, read);
  }
}

// FlushFileBuffers takes a handle opened for writing.
bool SyncFile(const std::string& path, std::string* error) {
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || !::FlushFileBuffers(file.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  return true;
}

}  // namespace platform
