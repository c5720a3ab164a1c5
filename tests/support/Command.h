#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

using Environment = std::map<std::string, std::string>;

struct CommandResult {
  int exitCode = -1;  // 128 + the signal when a signal ended it
  std::string out, err;
  bool timedOut = false;
};

/// This process's environment.
Environment CurrentEnvironment();

/// Starts the command (its first word is looked up on PATH) with exactly
/// this environment, stdin from /dev/null and stdout and stderr on the
/// given descriptors (-1: this process's own). Returns its process id.
int StartCommand(const std::vector<std::string>& argv, const Environment& env, int outFd = -1,
                 int errFd = -1);

/// Runs the command (its first word is looked up on PATH) with exactly this
/// environment and stdin from /dev/null, and waits for it at most `limit`,
/// calling `tick` about every 100 ms meanwhile. When the time is up the
/// command is killed and timedOut is set.
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env,
                         std::chrono::seconds limit, const std::function<void()>& tick = {});
