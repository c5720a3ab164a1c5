#pragma once
// The program start that the finish's plain start and the watched start share.
#include <string>

#include "win32.h"

namespace platform {

/// Starts the program file at path with no arguments, under the show-window
/// value the finish has always passed. *process, when asked, receives the
/// process handle. False, with the system's reason in *error when asked,
/// when it could not be started.
bool CreateProgramProcess(const std::string& path, UniqueHandle* process, std::string* error);

}  // namespace platform
