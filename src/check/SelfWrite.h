#pragma once
#include <string>

/// Whether an INI write at target writes the update script at script (or
/// another file the run reads): the same file, or the same path but for
/// letter case and "." or ".." parts
/// (the run finds a name in another letter case where it is the only one).
/// The run reads the script again after such a write, so the rest of the run
/// may differ from what a check of the script foretells.
bool WritesTheScript(const std::string& target, const std::string& script);
