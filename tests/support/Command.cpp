/*
 * Starts commands with fork and exec under an environment the caller gives in full, and can wait
 * for them within a time limit. RunCommand builds on StartCommand: it hands the child two
 * temporary files for its output, polls until the child ends or the limit passes, then reads both
 * files back.
 */
#include "support/Command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

extern char** environ;

namespace {

using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

std::string ReadAll(FILE* file) {
  // The child wrote through a descriptor that shares this file's offset, so the position stands at
  // the end of its output.
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

Environment CurrentEnvironment() {
  Environment env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

int StartCommand(const std::vector<std::string>& argv, const Environment& env, int outFd,
                 int errFd) {
  // The pointer arrays below refer into these strings, so both vectors must be complete before the
  // first pointer is taken and stay unchanged until exec.
  std::vector<std::string> words = argv, entries;
  for (const auto& [key, value] : env) entries.push_back(key + "=" + value);
  std::vector<char*> cArgs, cEnv;
  for (std::string& w : words) cArgs.push_back(w.data());
  cArgs.push_back(nullptr);
  for (std::string& e : entries) cEnv.push_back(e.data());
  cEnv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (outFd >= 0) dup2(outFd, 1);
    if (errFd >= 0) dup2(errFd, 2);
    execvpe(cArgs[0], cArgs.data(), cEnv.data());
    // Reached only when exec failed. _exit ends the child without running the exit handlers and
    // buffer flushes it inherited from the parent.
    _exit(127);
  }
  return pid;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env,
                         std::chrono::seconds limit, const std::function<void()>& tick) {
  // Files, not pipes: a child that leaves a descendant holding its output
  // open must not keep the reader waiting.
  File out(std::tmpfile(), &std::fclose), err(std::tmpfile(), &std::fclose);
  CommandResult result;
  if (!out || !err) {
    result.err = "no temporary file for the output";
    return result;
  }
  const pid_t pid = StartCommand(argv, env, fileno(out.get()), fileno(err.get()));
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  auto nextTick = start + std::chrono::milliseconds(100);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now > start + limit) {
      kill(pid, SIGKILL);
      // Reaps the killed child and fetches its status, normally signal 9, which becomes exit code
      // 137.
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    if (tick && now > nextTick) {
      tick();
      // Counted from the end of the tick, so a slow one is not followed by a burst of calls.
      nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadAll(out.get());
  result.err = ReadAll(err.get());
  return result;
}
