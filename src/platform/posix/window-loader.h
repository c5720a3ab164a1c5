#pragma once
#include <string>

#include "platform/posix/window-module.h"

namespace platform {

/// The window module's full path: the build tree's in a build, the installed
/// one in an installed program, wherever the program is copied to. Not part
/// of the core library: each program links the definition that names its
/// module (window-module-path.cpp, program.cmake).
const char* WindowModulePath();

/// The window module's functions, loading it on the first call; null, with
/// the reason, when it cannot be loaded or is of another build.
const UpdWindowApi* LoadWindowModule(std::string* reason);

/// The functions of the module loaded before: only once a display is open.
const UpdWindowApi& WindowModule();

}  // namespace platform
