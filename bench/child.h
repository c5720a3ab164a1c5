#pragma once
// Runs one program and measures it: wall time and peak memory of the child.
#include <string>
#include <vector>

struct ChildRun {
  int status = -1;     // exit code, or -1 when it did not exit normally
  double seconds = 0;  // wall time from fork to the end of wait
  long maxRssKiB = 0;  // the child's peak resident set
};

/// Runs argv[0] with its arguments and waits for it; stdout and stderr of the
/// child are sent to /dev/null unless quiet is false.
ChildRun RunChild(const std::vector<std::string>& argv, bool quiet = true);
