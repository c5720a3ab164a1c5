/*
 * Turns an strace log into a list of calls and picks points in it at which a later run can be
 * killed. A test traces a run with StraceWrapper, reads the file with ParseTrace, narrows the list
 * with CallsBetween or ChangesFiles, and passes the result of KillAt as inject to a new
 * StraceWrapper. This relies on the second run making its calls in the same order as the first.
 */
#include "support/Strace.h"

#include <cstdlib>
#include <set>
#include <sstream>

const char* const kFileCalls =
    "?open,openat,?creat,write,pwrite64,writev,ftruncate,?rename,renameat,renameat2,?link,linkat,"
    "?symlink,symlinkat,?unlink,unlinkat,?mkdir,mkdirat,?rmdir,fsync,fdatasync,sync_file_range,"
    "close,fchmod,?chmod,fchmodat,fchown,fchownat,utimensat,flock,copy_file_range,sendfile";

const std::map<std::string, std::string> kTracedEnvironment{{"ASAN_OPTIONS", "detect_leaks=0"}};

std::vector<TracedCall> ParseTrace(const std::string& text) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> counts;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t paren = line.find('(');
    // Signals ("--- SIGCHLD") and the exit ("+++ exited") are no calls.
    if (paren == std::string::npos || paren == 0 || line.starts_with("---") ||
        line.starts_with("+++"))
      continue;
    std::string name = line.substr(0, paren);
    // Counted per name over the whole trace, before any narrowing, to agree with strace's when=.
    // For openat, write, write the ordinals are 1, 1 and 2.
    const int ordinal = ++counts[name];
    calls.push_back({std::move(name), ordinal, line});
  }
  return calls;
}

// When no line holds from, the result is empty.
std::vector<TracedCall> CallsBetween(const std::vector<TracedCall>& calls, const std::string& from,
                                     const std::string& to) {
  std::vector<TracedCall> window;
  bool started = false;
  for (const TracedCall& call : calls) {
    started = started || call.line.find(from) != std::string::npos;
    if (!started) continue;
    if (!to.empty() && call.line.find(to) != std::string::npos) break;
    window.push_back(call);
  }
  return window;
}

bool ChangesFiles(const TracedCall& call) {
  static const std::set<std::string> kChanging{
      "write",     "pwrite64", "writev",   "ftruncate", "rename",          "renameat",
      "renameat2", "link",     "linkat",   "symlink",   "symlinkat",       "unlink",
      "unlinkat",  "mkdir",    "mkdirat",  "rmdir",     "fchmod",          "chmod",
      "fchmodat",  "fchown",   "fchownat", "utimensat", "copy_file_range", "sendfile"};
  if (kChanging.contains(call.name)) return true;
  const bool opens = call.name == "open" || call.name == "openat" || call.name == "creat";
  // A plain open changes nothing, so it counts only with O_CREAT or O_TRUNC in its line; creat
  // implies both.
  return opens && (call.name == "creat" || call.line.find("O_CREAT") != std::string::npos ||
                   call.line.find("O_TRUNC") != std::string::npos);
}

// The second write gives "write:signal=KILL:when=2".
std::string KillAt(const TracedCall& call) {
  return call.name + ":signal=KILL:when=" + std::to_string(call.ordinal);
}

std::string StraceUnavailable() {
  // A static value, so the two trial commands run once per test process and later calls return the
  // stored answer.
  static const std::string reason = [] {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) return std::string("no strace here");
    if (std::system("timeout 20 strace -o /dev/null true >/dev/null 2>&1") != 0)
      return std::string("strace cannot trace here (ptrace refused?)");
    return std::string();
  }();
  return reason;
}

std::vector<std::string> StraceWrapper(const std::string& traceFile, const std::string& inject) {
  // The tool's own command is appended after these words, so options must come last here.
  std::vector<std::string> words{"timeout", "60", "strace", "-o",
                                 traceFile, "-y", "-e",     std::string("trace=") + kFileCalls};
  if (!inject.empty()) words.push_back("--inject=" + inject);
  return words;
}
