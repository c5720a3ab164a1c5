#include "platform/files.h"
#include "win32.h"

namespace platform {

namespace {

// FlushFileBuffers takes a handle opened for writing; a folder's opens with
// backup semantics only.
bool Flush(const std::string& path, DWORD flags, std::string* error) {
  UniqueHandle handle(::CreateFileA(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
  if (!handle.valid() || !::FlushFileBuffers(handle.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  return true;
}

}  // namespace

bool SyncFile(const std::string& path, std::string* error) {
  return Flush(path, FILE_ATTRIBUTE_NORMAL, error);
}

// Windows has no flush of the data alone for a program of its kind.
bool SyncFileData(const std::string& path, std::string* error) {
  return SyncFile(path, error);
}

// The folder's entries reach the disk with its flush.
bool SyncFolder(const std::string& folder, std::string* error) {
  return Flush(folder, FILE_FLAG_BACKUP_SEMANTICS, error);
}

// A volume's flush takes an administrator's handle of the volume: each file
// is flushed on its own instead.
bool SyncFileSystem(const std::string&, std::string* error) {
  *error = "not offered";
  return false;
}

}  // namespace platform
