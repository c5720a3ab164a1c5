#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

/// Starts args[0] with these arguments, its standard streams on /dev/null
/// and in a session of its own, so that nothing the tool's terminal does
/// (a hang-up, a Ctrl+C) reaches it. Returns 0 with its id in *pid, or the
/// error number: the C library reports a program that cannot be run
/// (missing, not executable) as a failure of the spawn itself. The program
/// is a child of the tool until the tool ends, then the system's.
int SpawnInOwnSession(const std::vector<std::string>& args, pid_t* pid);

}  // namespace platform
