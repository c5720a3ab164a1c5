#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "resolve.h"

extern char** environ;

namespace platform {

namespace {

// Starts argv[0] in a session of its own with its standard streams on
// /dev/null, and does not wait for it.
void SpawnDetached(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);

  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

// Only the parts of the user's locale the tool reads: letters and their case
// (LC_CTYPE), the date and time formats of the run log (LC_TIME) and the
// system's error texts (LC_MESSAGES). Loading all of them would cost every
// run the reading of a file per category.
void InitLocale() {
  for (const int category : {LC_CTYPE, LC_TIME, LC_MESSAGES}) std::setlocale(category, "");
}

// The peak stays what it was; only the giving back after it is delayed.
// Large blocks come from the heap too: each one mapped afresh would be paid
// for again in page faults at every write of a large file. A refusal costs
// only time, so it is not reported.
void KeepFreedMemory() {
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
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
void RequestRestart() {
  if (const char* command = std::getenv("UPD_RESTART_COMMAND"))
    SpawnDetached({"/bin/sh", "-c", command});
  else
    SpawnDetached({"/bin/systemctl", "reboot"});
}

void StartProgram(const std::string& commandLine) {
  SpawnDetached({ResolveCase(commandLine)});
}

std::string ManualPointer() {
  return "man upd";
}

bool ShowInformation(const std::string&, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace platform
