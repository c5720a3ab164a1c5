#pragma once
// Moves and replaces that wait for a file another process holds open.
#include <functional>
#include <string>
#include <vector>

#include "win32.h"

namespace platform {

/// Runs attempt, which moves or replaces the files at paths and sets the
/// last error when it fails. While it fails because another process holds
/// one of them open without sharing its deletion (a virus scanner that
/// opened a file just copied, the search indexer, a helper of the
/// application), it is tried again every half second for 10 s at most;
/// onHeld, when given, hears once the path of the file found held. Any
/// other failure ends it at once. The last error stays that of the last try.
bool RetryWhileHeld(const std::function<bool()>& attempt, const std::vector<std::string>& paths,
                    const std::function<void(const std::string&)>& onHeld = nullptr);

}  // namespace platform
