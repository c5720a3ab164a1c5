#include "platform/files.h"
#include "win32.h"

namespace platform {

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

// Windows has no flush of the data alone for a program of its kind.
bool SyncFileData(const std::string& path, std::string* error) {
  return SyncFile(path, error);
}

}  // namespace platform
