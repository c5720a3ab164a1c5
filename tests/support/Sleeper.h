#pragma once
#include <sys/types.h>

#include <string>

#include "support/TempDir.h"

/// A copy of sleep running from the given path (copied there unless a file
/// is already in place), killed by the destructor when nothing ended it.
/// Under Wine it is the tests' Windows program, asleep in the scenarios'
/// Wine session, where the tool can see and close it.
class Sleeper {
 public:
  explicit Sleeper(const std::string& path);
  ~Sleeper();
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  /// True when the process was ended from outside within a few seconds: by
  /// SIGKILL on Linux; under Wine a terminated process just exits.
  bool WasKilled();
  bool StillRunning();

 private:
  void StartUnderWine(const std::string& path);

  pid_t pid_ = -1;
  bool ended_ = false;
  TempDir ready_;
};
