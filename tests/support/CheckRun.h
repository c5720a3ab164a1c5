#pragma once
#include <string>
#include <vector>

/// One run of the built upd-check in a working directory, bounded in time.
struct CheckRun {
  int exitCode = -1;
  std::string output;  // standard output
};

CheckRun RunUpdCheck(const std::vector<std::string>& args, const std::string& workingDir);
