/*
 * Joins the system folder's path and the given name and loads the result, so LoadLibraryA has no
 * search order to follow for the DLL itself.
 */
#include "system-module.h"

namespace platform {

HMODULE LoadSystemModule(const char* name, std::string* error) {
  char system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    *error = SystemErrorText(::GetLastError());
    return nullptr;
  }
  const std::string path = std::string(system) + "\\" + name;
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (!module) *error = path + ": " + SystemErrorText(::GetLastError());
  return module;
}

}  // namespace platform
