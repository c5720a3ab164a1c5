#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fd.h"
#include "platform/process.h"
#include "resolve.h"

namespace platform {

namespace {

bool ReadLink(const std::string& link, std::string* target) {
  char buffer[4096];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n < 0) return false;
  target->assign(buffer, static_cast<size_t>(n));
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

std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot(std::string* error) {
  UniqueDir proc(::opendir("/proc"));
  if (!proc) {
    if (error) *error = std::string("cannot open /proc: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<ProcessEntry> entries;
  while (dirent* entry = ::readdir(proc.get())) {
    uint32_t id;
    if (!ParsePid(entry->d_name, &id)) continue;
    // The executable is named by its image's path, which the entry keeps:
    // matching by full path then reads no link a second time.
    std::string image;
    if (!ReadLink(ExeLink(id), &image)) image.clear();
    std::string exeFile = image.substr(image.rfind('/') + 1);
    entries.push_back({id, std::move(exeFile), std::move(image)});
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

ProgramFile IdentifyProgramFile(const std::string& path) {
  ProgramFile file;
  struct stat st;
  file.path = ResolveCase(path, &st);
  if (FollowedState(file.path, &st)) {
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.identified = true;
  }
  return file;
}

// The image as the kernel holds it, so that neither a link nor another
// spelling of its folder tells it apart from the file named.
bool RunsProgramFile(uint32_t id, const std::string& imagePath, const ProgramFile& file) {
  if (imagePath.empty()) return false;
  struct stat image;
  if (file.identified && ::stat(ExeLink(id).c_str(), &image) == 0)
    return image.st_dev == file.device && image.st_ino == file.inode;
  return imagePath == file.path;
}

bool TerminateProcessById(uint32_t id, std::string* error) {
  // 0 and the ids beyond a pid would reach a process group, or all processes.
  if (id == 0 || id > static_cast<uint32_t>(INT32_MAX)) errno = ESRCH;
  else if (::kill(static_cast<pid_t>(id), SIGKILL) == 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(::getpid());
}

}  // namespace platform
