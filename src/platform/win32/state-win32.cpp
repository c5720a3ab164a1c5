// The state folder of a Windows machine: %ProgramData%\upd (the folder of
// every user's application data), or UPD_STATE_DIR.
// shlobj.h needs windows.h before it.
// clang-format off
#include "win32.h"
#include <shlobj.h>
// clang-format on

#include <cstdlib>

#include "platform/state.h"
#include "security-win32.h"
#include "system-module.h"

namespace platform {

namespace {

// The folder of all users' application data, as the shell names it; loaded
// only by a run that trusts keys.
std::string ProgramData() {
  std::string error;
  HMODULE shell = LoadSystemModule("shell32.dll", &error);
  using Find = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  const auto find = shell ? reinterpret_cast<Find>(reinterpret_cast<void*>(
                                ::GetProcAddress(shell, "SHGetFolderPathA")))
                          : nullptr;
  char path[MAX_PATH] = "";
  if (find && find(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path) == S_OK) return path;
  return "C:\\ProgramData";
}

}  // namespace

std::string StateFolderPlace() {
  const char* named = std::getenv("UPD_STATE_DIR");
  std::string folder = named && *named ? named : ProgramData() + "\\upd";
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

bool OpenStateFolder(bool create, std::string* folder, std::string* error) {
  const std::string path = StateFolderPlace();
  if (create) {
    // The access list is set as the folder is made, never after: there is
    // no moment at which another user could put a file into it.
    PrivateSecurity security(PrivateSecurity::Holders::kAdministrators);
    if (!security.attributes()) {
      *error = "the state folder " + path + " cannot be made: " + security.error();
      return false;
    }
    if (!::CreateDirectoryA(path.c_str(), security.attributes()) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = "the state folder " + path + " cannot be made: " + SystemErrorText(::GetLastError());
      return false;
    }
  }
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && !create &&
      (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND)) {
    *folder = path + "\\";  // made by the first run that needs it
    return true;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = "the state folder " + path + " cannot be used: " + SystemErrorText(::GetLastError());
    return false;
  }
  // A link or junction would let whoever may change it choose where the state lies.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *error = "the state folder " + path + " cannot be used: it is no folder";
    return false;
  }
  if (const std::string why = WritableByOthers(path); !why.empty()) {
    *error = "the state folder " + path + " may hold what others put there: " + why;
    return false;
  }
  *folder = path + "\\";
  return true;
}

}  // namespace platform
