#include <cstdint>

#include "platform/files.h"
#include "win32.h"

namespace platform {

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error, size_t limit) {
  // Others may read the file meanwhile, but not write it. A directory does
  // not open without backup semantics.
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    *error = SystemErrorText(ERROR_INVALID_FUNCTION);
    return false;
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.get(), &size) && static_cast<uint64_t>(size.QuadPart) > limit) {
    *error = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  bytes->clear();
  char block[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), block, sizeof block, &n, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (n == 0) return true;
    bytes->append(block, n);
    if (bytes->size() > limit) {  // grown while it was read
      *error = "larger than " + std::to_string(limit) + " bytes";
      return false;
    }
  }
}

}  // namespace platform
