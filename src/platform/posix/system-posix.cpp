#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "resolve.h"
#include "spawn.h"

namespace platform {

namespace {

// Starts argv[0] detached and does not wait for it. False, with the reason,
// when it could not be started.
bool SpawnDetached(const std::vector<std::string>& args, std::string* error) {
  pid_t pid;
  const int failure = SpawnInOwnSession(args, &pid);
  if (failure != 0 && error) *error = std::strerror(failure);
  return failure == 0;
}

}  // namespace

// Only the parts of the user's locale the tool reads: letters and their case
// (LC_CTYPE), the date and time formats of the run log (LC_TIME) and the
// system's error texts (LC_MESSAGES). Loading all of them would cost every
// run the reading of a file per category.
void InitLocale() {
  for (const int category : {LC_CTYPE, LC_TIME, LC_MESSAGES}) std::setlocale(category, "");
}

// argv is already split. An empty argument gives no argument, as an empty
// quoted word does on a raw command line.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0') args.emplace_back(argv[i]);
  return args;
}

std::string ToolPath(std::string* error) {
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      if (error) *error = std::strerror(errno);
      return {};
    }
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // cut off: try a larger buffer
  }
}

// UPD_RESTART_COMMAND replaces the real restart, so that tests and demos can
// record the request instead of restarting the machine.
bool RequestRestart(std::string* error) {
  if (const char* command = std::getenv("UPD_RESTART_COMMAND"))
    return SpawnDetached({"/bin/sh", "-c", command}, error);
  return SpawnDetached({"/bin/systemctl", "reboot"}, error);
}

bool StartProgram(const std::string& commandLine, std::string* error) {
  return SpawnDetached({ResolveCase(commandLine)}, error);
}

std::string ManualPointer() {
  return "man upd";
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

bool ShowInformation(const std::string&, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

// The dynamic loader searches no folder that the update folder could be.
void RestrictLibraryLoading() {}

}  // namespace platform
