#pragma once
#include <chrono>
#include <memory>
#include <string>

// The lock a run of the tool holds on its update folder for its whole life,
// so that a second run on the same folder (a double click, a deployment tool
// retrying, a run in another container) never takes the first one's
// unfinished work for an interrupted one. It lies in a file that only the
// run's user may open, so that nobody who may write neither that file's
// folder nor the file can take, hold or delay it; the system releases it
// when the holder dies, however it dies.
namespace platform {

class RunLock {
 public:
  RunLock();
  ~RunLock();  // releases the lock, when held
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  /// Takes the lock kept in file (its path in any letter case), made when
  /// missing, for the run's user alone; waits at most wait while another
  /// process holds it. False, with the reason in *error, when it is still
  /// held then or cannot be taken at all (no such folder, a file that is no
  /// regular file or that this user may not open). A program the holder
  /// starts does not inherit the lock. The thread that takes it releases it;
  /// one lock of a file per process.
  bool Acquire(const std::string& file, std::chrono::milliseconds wait, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
