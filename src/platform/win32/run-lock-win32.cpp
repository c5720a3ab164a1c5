#include <algorithm>
#include <thread>

#include "platform/run-lock.h"
#include "security-win32.h"
#include "win32.h"

// A file opened with no sharing at all, made with an access list that lets
// this user alone open it, and deleted by the system when the holder lets
// go or dies: no one else can open it meanwhile, so no one can hold it, and
// a user who may not write its folder cannot make it first. On a medium
// that takes no new file the lock is a mutex named after the folder, as it
// was before.
namespace platform {

namespace {

constexpr std::chrono::milliseconds kPoll{50};

}  // namespace

struct RunLock::State {
  UniqueHandle file;
  UniqueHandle mutex;
  ~State() {
    if (mutex.valid()) ::ReleaseMutex(mutex.get());
  }
};

RunLock::RunLock() = default;
RunLock::~RunLock() = default;

bool RunLock::Acquire(const std::string& path, std::chrono::milliseconds wait, std::string* error) {
  state_.reset();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  PrivateSecurity security(PrivateSecurity::Holders::kThisUser);
  if (!security.attributes()) {
    *error = "cannot make the lock " + path + ": " + security.error();
    return false;
  }
  for (;;) {
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                    security.attributes(), OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file.valid()) {
      if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        *error = "cannot use the lock " + path + ": not a file";
        return false;
      }
      state_.reset(new State{std::move(file), {}});
      return true;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_WRITE_PROTECT) break;
    // Held, or being deleted by a holder that let go.
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) {
      *error = "cannot open the lock " + path + ": " + SystemErrorText(code);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = path + " stayed locked by another run for " + std::to_string(wait.count()) +
               " ms (" + SystemErrorText(code) + ")";
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  DWORD code = 0;
  UniqueHandle mutex = PathMutex("run", folder, &code);
  if (!mutex.valid()) {
    *error = "cannot lock " + folder + ": " + SystemErrorText(code);
    return false;
  }
  const auto ms = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                            std::chrono::steady_clock::now())
          .count(),
      0, INFINITE - 1));
  switch (::WaitForSingleObject(mutex.get(), ms)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder died without letting go
      state_.reset(new State{{}, std::move(mutex)});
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
