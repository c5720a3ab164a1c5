#pragma once
#include <chrono>
#include <memory>
#include <string>

// The lock a run of the tool holds on its tool folder for its whole life, so
// that a second run in the same folder (a double click, a deployment tool
// retrying) never takes the first one's unfinished work for an interrupted
// one. The system releases it when the holder dies, however it dies.
namespace platform {

class RunLock {
 public:
  RunLock();
  ~RunLock();  // releases the lock, when held
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  /// Takes the lock of the folder (its path in any letter case), waiting at
  /// most wait while another process holds it. False, with the reason in
  /// *error, when it is still held then or cannot be taken at all (no such
  /// folder); the folder is left as it is either way (no file is made in it).
  /// A program the holder starts does not inherit the lock. The thread that
  /// takes it releases it (a Windows mutex belongs to its thread); one lock
  /// of a folder per process.
  bool Acquire(const std::string& folder, std::chrono::milliseconds wait, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
