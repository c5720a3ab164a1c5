#pragma once
#include <cstdint>
#include <string>

/// Terminates every running process whose image matches: the program file
/// that name names when it holds a directory (see platform::RunsProgramFile),
/// else the bare executable name exactly. Never the tool's own process.
/// Returns the outcome of the last termination request; false when none
/// matched.
bool KillProcess(const std::string& name);

/// Full path of a process's image file; empty on failure, or EOSError when
/// raiseOnError is set.
std::string GetPathFromPID(uint32_t processId, bool raiseOnError);

/// Requests termination of one process; true when the system accepted it.
bool KillProcessByPID(uint32_t processId);
