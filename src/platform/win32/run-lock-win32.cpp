#include <algorithm>

#include "platform/run-lock.h"
#include "win32.h"

// A named mutex of the folder's full path (PathMutex): nothing is made in the
// folder, and the system lets go of a mutex whose owner dies, which the next
// waiter is told as an abandoned one and takes as its own. A mutex is owned
// by the thread that took it, which therefore releases it too.
namespace platform {

struct RunLock::State {
  UniqueHandle mutex;
  ~State() { ::ReleaseMutex(mutex.get()); }
};

RunLock::RunLock() = default;
RunLock::~RunLock() = default;

bool RunLock::Acquire(const std::string& folder, std::chrono::milliseconds wait,
                      std::string* error) {
  state_.reset();
  // As on every system: a folder that is not there has no lock.
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "cannot open " + folder + ": " +
             (attributes == INVALID_FILE_ATTRIBUTES ? SystemErrorText(::GetLastError())
                                                    : std::string("it is no folder"));
    return false;
  }
  DWORD code = 0;
  UniqueHandle mutex = PathMutex("run", folder, &code);
  if (!mutex.valid()) {
    *error = "cannot lock " + folder + ": " + SystemErrorText(code);
    return false;
  }
  const auto ms =
      static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INFINITE - 1));
  switch (::WaitForSingleObject(mutex.get(), ms)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder died without letting go
      state_.reset(new State{std::move(mutex)});
      return true;
    case WAIT_TIMEOUT:
      *error = folder + " stayed locked by another run for " + std::to_string(wait.count()) + " ms";
      return false;
    default:
      *error = "cannot lock " + folder + ": " + SystemErrorText(::GetLastError());
      return false;
  }
}

}  // namespace platform
