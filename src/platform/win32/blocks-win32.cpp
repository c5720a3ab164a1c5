// Files read a block at a time, and copied so, for the publisher's tools.
#include <vector>

#include "platform/files.h"
#include "win32.h"

namespace platform {

namespace {

// Opens a regular file for reading, never what a reparse point leads to;
// others may read it meanwhile, not write it. Invalid, with the reason in
// *error, for anything else.
UniqueHandle OpenRegularFile(const std::string& path, DWORD* attributes, std::string* error) {
  UniqueHandle file(
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
    *error = SystemErrorText(::GetLastError());
    return UniqueHandle();
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    *error = "not a regular file";
    return UniqueHandle();
  }
  *attributes = info.dwFileAttributes;
  return file;
}

// Large enough that a read costs little beside what is done with it, the
// same for a file of any size.
constexpr DWORD kBlock = 128 * 1024;

bool ForEachBlock(HANDLE file, const std::function<bool(std::string_view)>& block,
                  std::string* error) {
  std::vector<char> buffer(kBlock);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer.data(), kBlock, &n, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (n == 0) return true;
    if (!block(std::string_view(buffer.data(), n))) return false;
  }
}

}  // namespace

bool ReadFileBlocks(const std::string& path, const std::function<bool(std::string_view)>& block,
                    std::string* error) {
  DWORD attributes = 0;
  const UniqueHandle file = OpenRegularFile(path, &attributes, error);
  return file.valid() && ForEachBlock(file.get(), block, error);
}

bool CopyToNewFile(const std::string& from, const std::string& to,
                   const std::function<bool(std::string_view)>& block, std::string* error) {
  DWORD attributes = 0;
  const UniqueHandle in = OpenRegularFile(from, &attributes, error);
  if (!in.valid()) return false;
  UniqueHandle out(::CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  const bool copied = ForEachBlock(
      in.get(),
      [&](std::string_view bytes) {
        DWORD written = 0;
        if (::WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                        nullptr) &&
            written == bytes.size())
          return block(bytes);
        *error = SystemErrorText(::GetLastError());
        return false;
      },
      error);
  out.Reset();
  // The attributes a move would have carried, once the bytes are in.
  const DWORD kept =
      attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (copied && (!kept || ::SetFileAttributesA(to.c_str(), kept))) return true;
  if (copied) *error = SystemErrorText(::GetLastError());
  ::DeleteFileA(to.c_str());
  return false;
}

}  // namespace platform
