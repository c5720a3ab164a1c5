#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  uint32_t id;
  std::string exeFile;  // bare file name of the executable
};

/// The processes running now, in the system's order; nothing when no
/// snapshot can be taken.
std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot();

/// Full path of a process's image file. False, with the system's reason in
/// *error, when the process cannot be inspected.
bool ReadProcessImagePath(uint32_t id, std::string* path, std::string* error);

/// Requests termination with exit code 0; does not wait. True when accepted.
bool TerminateProcessById(uint32_t id);

uint32_t CurrentProcessId();

}  // namespace platform
