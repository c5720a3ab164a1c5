#pragma once
#include <map>
#include <string>
#include <vector>

/// The system calls at which a crash or a failing disk can matter: every
/// call that changes a file or a directory or makes a change durable, and
/// the opens and closes around them. A leading '?' lets strace skip a name
/// this architecture lacks.
extern const char* const kFileCalls;

/// One traced call: its name, which invocation of that name it was
/// (strace's when= counts each name on its own, from 1), and its line.
struct TracedCall {
  std::string name;
  int ordinal = 0;
  std::string line;
};

/// The calls of an strace -o file of one process, in order.
std::vector<TracedCall> ParseTrace(const std::string& text);

/// The calls from the first one whose line holds from up to (without)
/// the first later one whose line holds to; to empty: up to the end.
std::vector<TracedCall> CallsBetween(const std::vector<TracedCall>& calls, const std::string& from,
                                     const std::string& to);

/// Whether the call changes what the file system holds (a name, a file's
/// bytes or attributes), so that the files after a kill before it differ
/// from those after a kill before the call that follows.
bool ChangesFiles(const TracedCall& call);

/// The --inject option that kills the tool on entering this call, before it
/// takes effect.
std::string KillAt(const TracedCall& call);

/// Empty when strace can trace a child here; else why not (ptrace may be
/// refused in a container).
std::string StraceUnavailable();

/// The words that start the tool under strace, tracing kFileCalls with the
/// paths behind descriptors into traceFile, with one --inject option when
/// given ("write:error=EIO:when=3").
std::vector<std::string> StraceWrapper(const std::string& traceFile,
                                       const std::string& inject = "");

/// Extra environment for a traced run: LeakSanitizer cannot run under a
/// tracer, so it is switched off there.
extern const std::map<std::string, std::string> kTracedEnvironment;
