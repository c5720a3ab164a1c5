#pragma once
#include <string>

#include "win32.h"

namespace platform {

/// A DLL of the system folder, loaded by its full path there: never one
/// that lies beside the program or in the current folder. Null, with the
/// reason in *error, when it cannot be loaded. Stays loaded.
HMODULE LoadSystemModule(const char* name, std::string* error);

}  // namespace platform
