#pragma once
#include <sys/types.h>

#include <string>

/// A copy of sleep running from the given path (copied there unless a file
/// is already in place), killed by the destructor when nothing ended it.
class Sleeper {
 public:
  explicit Sleeper(const std::string& path);
  ~Sleeper();
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  /// True when the process ended by SIGKILL within a few seconds.
  bool WasKilled();
  bool StillRunning();

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};
