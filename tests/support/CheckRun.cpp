/*
 * Builds one shell command that enters the working directory and runs the built upd-check there,
 * then collects its standard output and exit code.
 */
#include "support/CheckRun.h"

#include <sys/wait.h>

#include <cstdio>

namespace {

// A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

CheckRun RunUpdCheck(const std::vector<std::string>& args, const std::string& workingDir) {
  std::string command = "cd ";
  command += ShellQuoted(workingDir);
  command += " && timeout 60 " UPD_CHECK_BINARY;
  for (const std::string& a : args) {
    command += ' ';
    command += ShellQuoted(a);
  }
  CheckRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // When the 60 seconds run out, timeout itself exits with 124, and that is the code reported.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
