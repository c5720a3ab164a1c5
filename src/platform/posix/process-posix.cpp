#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "fd.h"
#include "platform/process.h"

namespace platform {

namespace {

bool ReadLink(const std::string& link, std::string* target) {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0) return false;
  buffer.resize(static_cast<size_t>(n));
  *target = std::move(buffer);
  return true;
}

std::string ExeLink(uint32_t id) {
  return "/proc/" + std::to_string(id) + "/exe";
}

bool ParsePid(const char* name, uint32_t* id) {
  if (*name == '\0') return false;
  uint64_t value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return false;
  }
  *id = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot() {
  UniqueDir proc(::opendir("/proc"));
  if (!proc) return std::nullopt;
  std::vector<ProcessEntry> entries;
  while (dirent* entry = ::readdir(proc.get())) {
    uint32_t id;
    if (!ParsePid(entry->d_name, &id)) continue;
    std::string image;
    ReadLink(ExeLink(id), &image);
    entries.push_back({id, image.substr(image.rfind('/') + 1)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.id < b.id; });
  return entries;
}

bool ReadProcessImagePath(uint32_t id, std::string* path, std::string* error) {
  if (ReadLink(ExeLink(id), path)) return true;
  *error = std::strerror(errno);
  return false;
}

bool TerminateProcessById(uint32_t id) {
  if (id == 0 || id > static_cast<uint32_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(::getpid());
}

}  // namespace platform
