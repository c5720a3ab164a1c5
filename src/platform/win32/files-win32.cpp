#include "platform/files.h"
#include "win32.h"

namespace platform {

namespace {

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

// A temporary file beside the target, written and flushed, then moved over
// the target in one step.
bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  return SaveFileAtomically(path, std::vector<std::string_view>{bytes}, error);
}

bool SaveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                        std::string* error) {
  const std::string part = DirectoryPartOf(path);
  const std::string directory = part.empty() ? std::string(".") : part;
  char temp[MAX_PATH];
  if (!::GetTempFileNameA(directory.c_str(), "upd", 0, temp)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  auto fail = [&] {
    *error = SystemErrorText(::GetLastError());
    ::DeleteFileA(temp);
    return false;
  };
  {
    UniqueHandle file(::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return fail();
    for (std::string_view piece : pieces)
      if (!WriteAll(file.get(), piece)) return fail();
    if (!::FlushFileBuffers(file.get())) return fail();
  }
  if (!::MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail();
  return true;
}

// MoveFileA never replaces and moves across volumes too; it would move a
// directory as well, which no caller means.
bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (IsDirectory(from)) return false;
  return ::MoveFileA(from.c_str(), to.c_str());
}

// DeleteFileA never removes a directory.
bool RemoveFile(const std::string& path) {
  return ::DeleteFileA(path.c_str());
}

// From the directory entry, as the system lists it. A pattern names no one
// file, so it has no age.
int32_t FileAge(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return -1;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  ::FindClose(search);
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  FILETIME local;
  WORD date, time;
  if (!::FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) ||
      !::FileTimeToDosDateTime(&local, &date, &time))
    return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time);
}

}  // namespace platform
