#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

// A program started as StartProgram starts it (system.h), which the tool
// then waits for a while: the watch that tells whether a new version comes
// up. The program is never tied to the tool's life: once the tool lets go
// of it, or ends, it runs on as any program the finish starts, and the
// system collects it when it ends.
namespace platform {

/// How a watched program ended.
struct ProgramEnd {
  bool success = false;  // it ended with exit code 0
  /// For the run log: "exit code 3", "signal 11 (Segmentation fault)",
  /// "exit code 0xC0000135 (an exception or a loader status)".
  std::string how;
};

class WatchedStart {
 public:
  WatchedStart();
  ~WatchedStart();  // lets go of the program, which runs on
  WatchedStart(const WatchedStart&) = delete;
  WatchedStart& operator=(const WatchedStart&) = delete;

  /// Starts the program file at path with no arguments, as StartProgram
  /// does, keeping what is needed to wait for it. On Windows the program
  /// inherits an error mode that shows no system box for a library that
  /// cannot be loaded or for a crash, so that such a start ends the process
  /// rather than wait for a click. False, with the system's reason in
  /// *error, when it could not be started. Once per object.
  bool Start(const std::string& path, std::string* error);

  /// Waits at most `within` for the started program to end: how it ended,
  /// or nothing while it still runs.
  std::optional<ProgramEnd> WaitForEnd(std::chrono::milliseconds within);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
