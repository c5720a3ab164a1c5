// Which file a path names, for the checks that must not be fooled by two
// spellings of one file (letter case, ".\", "..", a short name).
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "win32.h"

namespace platform {

namespace {

// The volume and index of what path names (a link as itself); empty when
// nothing is there.
std::string Id(const std::string& path, bool* folder) {
  UniqueHandle handle(::CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) return "";
  *folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  char id[64];
  std::snprintf(id, sizeof id, "%lx:%lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  return id;
}

}  // namespace

std::string FileIdentity(const std::string& given) {
  std::string path = given;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  bool folder = false;
  if (std::string id = Id(path, &folder); !id.empty()) return (folder ? "d" : "f") + id;
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut + 1 == path.size()) return "";
  const std::string parent = path.substr(0, cut == 2 && path[1] == ':' ? cut + 1 : cut);
  const std::string parentId = FileIdentity(parent);
  if (parentId.empty()) return "";
  return parentId + "\\" + AnsiUpperCase(path.substr(cut + 1));
}

// A write replaces the file the name holds.
std::string WrittenFile(const std::string& path) {
  return path;
}

}  // namespace platform
