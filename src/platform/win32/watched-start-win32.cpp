#include <cstdio>

#include "platform/watched-start.h"
#include "start-win32.h"

namespace platform {

struct WatchedStart::State {
  UniqueHandle process;
};

WatchedStart::WatchedStart() : state_(std::make_unique<State>()) {}

// Closing the handle leaves the process running: it belongs to no job of
// the tool's that could end it.
WatchedStart::~WatchedStart() = default;

bool WatchedStart::Start(const std::string& path, std::string* error) {
  // The error mode is inherited: a DLL that cannot be found, or a crash,
  // then ends the program at once with its status instead of showing a box
  // that would keep it alive, waiting for a click, past the watch.
  const UINT previous =
      ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  const bool started = CreateProgramProcess(path, &state_->process, error);
  ::SetErrorMode(previous);
  return started;
}

namespace {

// An exit code from 0xC0000000 up is an NTSTATUS: an exception that ended
// the program (0xC0000005, an access violation) or the loader's refusal to
// start it (0xC0000135, a DLL that was not found).
ProgramEnd Ending(DWORD code) {
  if (code < 0xC0000000) return {code == 0, "exit code " + std::to_string(code)};
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return {false, std::string("exit code ") + hex + " (an exception or a loader status)"};
}

}  // namespace

std::optional<ProgramEnd> WatchedStart::WaitForEnd(std::chrono::milliseconds within) {
  if (!state_->process.valid()) return ProgramEnd{false, "not started"};
  const DWORD waited =
      ::WaitForSingleObject(state_->process.get(), static_cast<DWORD>(within.count()));
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  DWORD code = 0;
  if (waited != WAIT_OBJECT_0 || !::GetExitCodeProcess(state_->process.get(), &code)) {
    const std::string reason = SystemErrorText(::GetLastError());
    state_->process.Reset();
    return ProgramEnd{false, "cannot be watched: " + reason};
  }
  state_->process.Reset();
  return Ending(code);
}

}  // namespace platform
